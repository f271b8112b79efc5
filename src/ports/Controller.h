// SPDX-License-Identifier: GPL-3.0-or-later
// The port to the machine's game controllers, which the game reads and the platform implements.
#pragma once

namespace rotavex {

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

} // namespace rotavex
