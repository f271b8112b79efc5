// SPDX-License-Identifier: GPL-3.0-or-later
// A game controller as keyboard mode's input: the D-pad and the left stick are the arrow keys, A
// and B the length keys, Start and Back the File menu's Start, Pause and Abort.
#pragma once

#include "ports/Controller.h"

namespace rotavex {

struct Game;

// The change from one reading to the next, as the window's keys and menu shortcuts would act:
// - releases, then presses, of the directions (arrow keys) and of A (Z) and B (X), in the key
//   handlers' usual order; the game's per-frame hold does the rest while they are held;
// - Start pressed: Start when it is enabled, otherwise Pause or Resume when that is enabled;
// - Back pressed: Abort when it is enabled.
// A direction, A or B pressed while the Options menu's keyboard entry is available (no game
// running, or paused) and mouse mode is chosen chooses keyboard mode first, as that entry does;
// during a mouse-mode game the presses are ignored, as keys are. Releases always reach the key
// handlers. Nothing at all acts while an observer drives the input (a replay) or the window is
// closing, as with the window's keys.
void ApplyController(Game& game, const ControllerState& from, const ControllerState& to);

} // namespace rotavex
