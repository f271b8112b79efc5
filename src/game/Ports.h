// SPDX-License-Identifier: GPL-3.0-or-later
// The window-side facilities the game reaches through small interfaces, so that tests can
// stand in for them, and the observers the game tells about its games and frames.
#pragma once

#include "game/PlayState.h"

#include <cstdint>
#include <string>

namespace rotavex {

struct Game;

// Modal message boxes with an OK button, no icon and the title "Rotavex".
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Returns when the player has closed the box. text is UTF-8.
    virtual void Show(const std::string& text) = 0;
};

// The window's event processing, used by the frame loop between frames.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Handles the pending window events once and returns.
    virtual void ProcessPending() = 0;
    // Handles window events as they come, sleeping in between, and returns at the latest when
    // the clock reaches deadline (it may return earlier, after an event).
    virtual void WaitUntil(std::uint32_t deadline) = 0;
};

// The window's outer rectangle in twips and the screen's twips per pixel, as the cursor
// capture computes with them.
struct WindowGeometry {
    float OuterLeft = 0, OuterTop = 0, OuterWidth = 0, OuterHeight = 0;
    std::int32_t TwipsPerPixelX = 15, TwipsPerPixelY = 15;
};

// The mouse cursor, in screen pixels.
class CursorPort {
public:
    virtual ~CursorPort() = default;
    virtual ScreenPoint GetPos() = 0;
    // Moves the cursor; the system may place it elsewhere (at the screen's edge).
    virtual void SetPos(ScreenPoint point) = 0;
    // Visibility is a state, not a count: one call always reaches the state asked for.
    virtual void SetVisible(bool visible) = 0;
    // False where the window system lets the game neither move the cursor nor lock it in
    // place: mouse mode cannot steer there.
    virtual bool CanHold() = 0;
    virtual WindowGeometry Geometry() = 0;
};

// The open-file dialog.
class OpenDialog {
public:
    virtual ~OpenDialog() = default;
    // Shows the dialog modally and returns the full path of the chosen existing file, or the
    // empty text when the player cancels. filter holds description and pattern pairs joined by
    // single NUL characters; the first pair is selected. Texts are UTF-8.
    virtual std::string Show(const std::string& title, const std::string& filter,
                             const std::string& initialDir) = 0;
};

// What one frame of the loop came to.
enum class FrameResult {
    Alive,   // a live frame after which the game goes on
    Crashed, // a live frame whose tip hit a wall or left the field, or whose time ran out
    Goal,    // a live frame whose tip reached a goal cell: the stage is cleared
    Dying,   // a step of the death animation
    Lost,    // the last step of the death animation: the game is over
};

// Told about the games and the frames of the loop: a replay presses the keys of the next frame
// here, the recorder writes down what the game took in, the ghost keeps in step, and tests script
// their events by the frame.
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    // A game has begun, the player's (Start) or a replay's, before its first frame.
    virtual void GameStarted(Game& /*game*/) {}
    // The key handlers acted on a press of keyCode (it moved the pivot or changed the length),
    // or the mouse handler on a press of button; ignored presses are not told.
    virtual void KeyPressTaken(Game& /*game*/, int /*keyCode*/) {}
    virtual void ButtonPressTaken(Game& /*game*/, int /*button*/) {}
    // After each frame of the loop, before the loop acts on its result (a stage clear, a game
    // over) and before the window's events are processed.
    virtual void AfterFrame(Game& game, FrameResult result) = 0;
    // The game has ended: after the stage clear or the game over has run and its boxes closed.
    virtual void GameEnded(Game& /*game*/) {}
    // True while the observer plays the game's keys itself: the window's own keys and mouse
    // buttons do not reach the game meanwhile.
    virtual bool DrivesInput() const { return false; }
};

} // namespace rotavex
