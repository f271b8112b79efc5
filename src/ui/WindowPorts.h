// SPDX-License-Identifier: GPL-3.0-or-later
// The window-side ports of the game on Qt: message boxes, event processing with the pacing wait,
// the cursor and the window geometry, and the open-file dialog.
#pragma once

#include "game/Ports.h"

#include <QPoint>
#include <QTimer>

namespace rotavex {

class GameScreen;

// Modal boxes over the window, title "Rotavex", an OK button and no icon. While the window is
// closing they return at once without showing.
class QtMessageBoxes final : public MessageBoxes {
public:
    explicit QtMessageBoxes(GameScreen& screen) : m_screen(screen) {}
    void Show(const std::string& text) override;

private:
    GameScreen& m_screen;
};

class QtEventPump final : public EventPump {
public:
    explicit QtEventPump(GameScreen& screen);
    void ProcessPending() override;
    // Sleeps in the event loop until an event arrives or a precise timer wakes it at the
    // deadline, handling the events as they come; ends early when the window is closing.
    void WaitUntil(std::uint32_t deadline) override;

private:
    GameScreen& m_screen;
    QTimer m_wake;
};

// Hiding sets a blank override cursor for the application, so the cursor stays hidden over
// every part of the window, also while it is held at the centre.
//
// At a zoom of N the game sees the screen in client pixels, N screen pixels to one: positions
// are the screen's divided by N, rounded down, and moving the cursor keeps where it lay within
// its N x N block, so that motion of less than N pixels a frame adds up instead of being lost.
class QtCursor final : public CursorPort {
public:
    explicit QtCursor(GameScreen& screen) : m_screen(screen) {}
    ~QtCursor() override;
    QtCursor(const QtCursor&) = delete;
    QtCursor& operator=(const QtCursor&) = delete;

    ScreenPoint GetPos() override;
    void SetPos(ScreenPoint point) override;
    void SetVisible(bool visible) override;
    // The window's frame in twips, at 15 twips per pixel.
    WindowGeometry Geometry() override;

    void SetScale(int scale) { m_scale = scale; }

private:
    GameScreen& m_screen;
    bool m_hidden = false;
    int m_scale = 1;
    QPoint m_phase; // where within its block the cursor lay when last read, screen pixels
};

// QFileDialog for an existing file. While the window is closing it returns the empty text
// without showing.
class QtOpenDialog final : public OpenDialog {
public:
    explicit QtOpenDialog(GameScreen& screen) : m_screen(screen) {}
    std::string Show(const std::string& title, const std::string& filter,
                     const std::string& initialDir) override;

private:
    GameScreen& m_screen;
};

// The name filters QFileDialog takes for description and pattern pairs joined by NUL
// characters: each shown by its description alone, "*.*" meaning every file as it does in the
// pattern texts, ";" separating patterns.
QStringList NameFiltersFromPairs(const std::string& filter);

inline constexpr int TwipsPerPixel = 15;

} // namespace rotavex
