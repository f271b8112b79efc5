// SPDX-License-Identifier: GPL-3.0-or-later
// The keys a player holds in a frame, as a set: how plans write them, and how a change from one
// frame's keys to the next reaches the game's key handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rotavex {

struct Game;

// The keys held during one live frame, one bit per key.
using HeldKeys = std::uint8_t;
inline constexpr HeldKeys HeldUp = 1;
inline constexpr HeldKeys HeldDown = 2;
inline constexpr HeldKeys HeldLeft = 4;
inline constexpr HeldKeys HeldRight = 8;
inline constexpr HeldKeys HeldGrow = 16;   // Z
inline constexpr HeldKeys HeldShrink = 32; // X
inline constexpr int HeldKeyCombinations = 64;

// The letters of the held keys in the order U D L R Z X ("UL", "Z"), or "-" for none.
std::string HeldKeysText(HeldKeys keys);
// The reverse of HeldKeysText; letters in any order, each at most once. Nothing for bad text.
std::optional<HeldKeys> HeldKeysFromText(std::string_view text);

// The letter of a key the game acts on (U D L R Z X) for its virtual-key code, and the reverse;
// 0 for any other code or letter.
char KeyLetter(int keyCode);
int KeyCodeOfLetter(char letter);

// The window's key handlers for the change from the keys held in one frame to those held in
// the next: releases first, then presses, each in the order U D L R Z X. Replays in the window,
// headless replays and the solver's search all use this same order, so a plan plays the same
// everywhere.
void ChangeHeldKeys(Game& game, HeldKeys from, HeldKeys to);

// The held keys as the game's flags say.
HeldKeys HeldKeysOf(const Game& game);

} // namespace rotavex
