// SPDX-License-Identifier: GPL-3.0-or-later
// A game controller as keyboard mode's input: the D-pad and the left stick are the arrow keys, A
// and B the length keys, Start and Back the File menu's Start, Pause and Abort.
#pragma once

namespace rotavex {

struct Game;

// What the connected controllers hold at one reading, the stick already taken through its dead
// zone: a direction is held when the D-pad or the left stick points that way.
struct ControllerState {
    bool Up = false;
    bool Down = false;
    bool Left = false;
    bool Right = false;
    bool A = false; // longer arm, as Z
    bool B = false; // shorter arm, as X
    bool Start = false;
    bool Back = false;

    bool operator==(const ControllerState&) const = default;
};

// The controllers of the machine. Poll reads them and also takes in the ones plugged in and lets
// go of the ones pulled out since the last reading; Connected tells whether that reading found
// any. With none connected Poll gives the state with nothing held.
class ControllerPort {
public:
    virtual ~ControllerPort() = default;
    // The merged state of all connected controllers: a button is held when any of them holds it.
    virtual ControllerState Poll() = 0;
    virtual bool Connected() const = 0;
};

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
