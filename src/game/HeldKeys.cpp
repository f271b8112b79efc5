// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/HeldKeys.h"

#include "game/Game.h"
#include "game/PlayerInput.h"

#include <array>

namespace rotavex {

namespace {

// Translates held keys between a bit set, the letters of a plan, key codes and the game's flags.
// One table ties each bit to its letter and code, and the conversions search it in row order. That
// order also decides the order of the letters in a text and of the key events sent by
// ChangeHeldKeys, so moving a row changes how plans are written and played.
struct KeyNames {
    HeldKeys Key;
    char Letter;
    int Code; // the virtual-key code the key handlers take
};
constexpr std::array<KeyNames, 6> Keys{{{HeldUp, 'U', KeyUp},
                                        {HeldDown, 'D', KeyDown},
                                        {HeldLeft, 'L', KeyLeft},
                                        {HeldRight, 'R', KeyRight},
                                        {HeldGrow, 'Z', KeyZ},
                                        {HeldShrink, 'X', KeyX}}};

} // namespace

// HeldUp | HeldLeft is 1 + 4 = 5 and gives "UL". Bits above the six keys are ignored.
std::string HeldKeysText(HeldKeys keys)
{
    std::string text;
    for (const KeyNames& key : Keys) {
        if (keys & key.Key) text += key.Letter;
    }
    return text.empty() ? "-" : text;
}

std::optional<HeldKeys> HeldKeysFromText(std::string_view text)
{
    if (text == "-") return HeldKeys{0};
    // Empty text is refused rather than read as no keys, which is written "-".
    if (text.empty()) return {};
    HeldKeys keys = 0;
    for (const char letter : text) {
        bool known = false;
        for (const KeyNames& key : Keys) {
            if (letter != key.Letter) continue;
            if (keys & key.Key) return {}; // the same key twice
            keys |= key.Key;
            known = true;
        }
        if (!known) return {};
    }
    return keys;
}

char KeyLetter(int keyCode)
{
    for (const KeyNames& key : Keys) {
        if (key.Code == keyCode) return key.Letter;
    }
    return 0;
}

int KeyCodeOfLetter(char letter)
{
    for (const KeyNames& key : Keys) {
        if (key.Letter == letter) return key.Code;
    }
    return 0;
}

void ChangeHeldKeys(Game& game, HeldKeys from, HeldKeys to)
{
    for (const KeyNames& key : Keys) {
        // A key in both sets gets no event: from 5 (U, L) to 9 (U, R), L is released, then R
        // pressed, and U stays down.
        if ((from & key.Key) && !(to & key.Key)) OnKeyUp(game, key.Code);
    }
    for (const KeyNames& key : Keys) {
        if (!(from & key.Key) && (to & key.Key)) OnKeyDown(game, key.Code);
    }
}

HeldKeys HeldKeysOf(const Game& game)
{
    const PlayState& play = game.Play;
    HeldKeys keys = 0;
    if (play.UpHeld) keys |= HeldUp;
    if (play.DownHeld) keys |= HeldDown;
    if (play.LeftHeld) keys |= HeldLeft;
    if (play.RightHeld) keys |= HeldRight;
    if (play.GrowHeld) keys |= HeldGrow;
    if (play.ShrinkHeld) keys |= HeldShrink;
    return keys;
}

} // namespace rotavex
