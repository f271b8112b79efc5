// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Controller.h"

#include "game/Commands.h"
#include "game/Game.h"
#include "game/HeldKeys.h"
#include "game/Options.h"

namespace rotavex {

namespace {

// The keys the controller's directions and length buttons stand for.
HeldKeys KeysOf(const ControllerState& state)
{
    HeldKeys keys = 0;
    if (state.Up) keys |= HeldUp;
    if (state.Down) keys |= HeldDown;
    if (state.Left) keys |= HeldLeft;
    if (state.Right) keys |= HeldRight;
    if (state.A) keys |= HeldGrow;
    if (state.B) keys |= HeldShrink;
    return keys;
}

} // namespace

void ApplyController(Game& game, const ControllerState& from, const ControllerState& to)
{
    if (game.Closing || InputDrivenByObserver(game)) return;
    MenuState& menus = game.Ui.Menus;

    const HeldKeys before = KeysOf(from);
    const HeldKeys after = KeysOf(to);
    // Keeps only the bits that are new in this reading: Up held before and Up with A now leaves
    // HeldGrow alone, so holding or releasing a key never switches the mode.
    const bool keyPressed = (after & ~before) != 0;
    // Comes before ChangeHeldKeys so that the press that switches the mode already arrives in
    // keyboard mode.
    if (keyPressed && menus.mnuMouse.Checked && menus.mnuKeyboard.Enabled) ChooseKeyboard(game);
    ChangeHeldKeys(game, before, after);

    if (to.Start && !from.Start) {
        // The else matters: Start disables mnuStart and enables mnuPause, so a second separate
        // test would pause the new game on the same press.
        if (menus.mnuStart.Enabled)
            Start(game);
        else if (menus.mnuPause.Enabled)
            PauseOrResume(game);
    }
    if (to.Back && !from.Back && menus.mnuGameOver.Enabled) Abort(game);
}

} // namespace rotavex
