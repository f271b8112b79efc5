// The window-side facilities the game reaches through small interfaces, so that tests can
// stand in for them.
#pragma once

#include "game/PlayState.h"

#include <cstdint>
#include <string>

namespace rotavex {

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

} // namespace rotavex
