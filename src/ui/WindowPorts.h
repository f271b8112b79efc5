// SPDX-License-Identifier: GPL-3.0-or-later
// The window-side ports of the game on Qt: message boxes, event processing with the pacing wait,
// the cursor and the window geometry, and the open-file dialog.
#pragma once

#include "game/Ports.h"

#include <QObject>
#include <QPoint>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <optional>

class QWindow;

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

// Wakes the event loop at the instant a tick of the steady clock begins, to the microsecond as
// far as the system's timers allow: a timer file descriptor the event loop watches.
class TickAlarm {
public:
    TickAlarm();
    ~TickAlarm();
    TickAlarm(const TickAlarm&) = delete;
    TickAlarm& operator=(const TickAlarm&) = delete;

    // False when the system gave no timer; the alarm then never rings.
    bool Works() const { return m_notifier != nullptr; }
    // Rings at the start of the tick, on a clock that counts the steady clock's milliseconds
    // (as SystemClock does); a tick already begun rings at once.
    void Set(std::uint32_t tick);
    void Clear();

private:
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

class QtEventPump final : public EventPump {
public:
    explicit QtEventPump(GameScreen& screen);
    void ProcessPending() override;
    // Sleeps in the event loop until an event arrives or the alarm wakes it at the deadline,
    // handling the events as they come; ends early when the window is closing. One wake-up a
    // frame when nothing else happens.
    void WaitUntil(std::uint32_t deadline) override;

private:
    GameScreen& m_screen;
    TickAlarm m_alarm;
    QTimer m_wake; // without the alarm
};

// Where a program cannot move the pointer (native Wayland), the pointer is locked in place while
// the game holds it, and its motion moves a stand-in position that the cursor port reads and
// moves instead.
class PointerLock {
public:
    virtual ~PointerLock() = default;
    // window is shown.
    virtual void Lock(QWindow& window) = 0;
    virtual void Unlock() = 0;
    // The stand-in, screen pixels: the pointer's motion moves it while locked, with fractions of
    // a pixel, which Place keeps.
    virtual QPoint Position() const = 0;
    virtual void Place(QPoint point) = 0;
};

// The window system's pointer lock, where the cursor port needs one: null elsewhere.
std::unique_ptr<PointerLock> PointerLockOfTheWindowSystem();

// Hiding sets a blank override cursor for the application, so the cursor stays hidden over
// every part of the window, also while it is held at the centre.
//
// At a zoom of N the game sees the screen in client pixels, N screen pixels to one: positions
// are the screen's divided by N, rounded down, and moving the cursor keeps where it lay within
// its N x N block, so that motion of less than N pixels a frame adds up instead of being lost.
//
// Reading the cursor asks the X server, a round trip that wakes two threads, every frame in
// mouse mode, and waits for the X server, which a busy machine may keep waiting for
// milliseconds. Over a window of ours, though, the X server reports every motion of the pointer
// as an event; so once read there, the position holds until a pointer event reaches one of our
// windows. All the same it is read again after a second, from the event loop (in the wait
// between frames, not in a frame), when frames have asked for it meanwhile; else it is forgotten.
// Moving the cursor to where it is known to be does nothing. Other window systems are asked
// every time.
//
// With a pointer lock the cursor is held by locking it while hidden, and its position is the
// lock's stand-in.
class QtCursor final : public CursorPort {
public:
    explicit QtCursor(GameScreen& screen, bool eventsTellEveryMotion = IsX11(),
                      std::unique_ptr<PointerLock> lock = PointerLockOfTheWindowSystem());
    ~QtCursor() override;
    QtCursor(const QtCursor&) = delete;
    QtCursor& operator=(const QtCursor&) = delete;

    ScreenPoint GetPos() override;
    void SetPos(ScreenPoint point) override;
    void SetVisible(bool visible) override;
    // Not on native Wayland without a pointer lock, which refuses to move the pointer.
    bool CanHold() override;
    // The window's frame in twips, at 15 twips per pixel.
    WindowGeometry Geometry() override;

    void SetScale(int scale) { m_scale = scale; }

private:
    // Forgets the known position at every pointer event of the application.
    class PointerWatch final : public QObject {
    public:
        explicit PointerWatch(QtCursor& cursor) : m_cursor(cursor) {}
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        QtCursor& m_cursor;
    };

    static bool IsX11();
    QPoint ScreenPos();

    GameScreen& m_screen;
    bool m_hidden = false;
    int m_scale = 1;
    QPoint m_phase; // where within its block the cursor lay when last read, screen pixels
    std::optional<QPoint> m_known; // where the pointer is, screen pixels, when no event has come
    QTimer m_recheck;
    bool m_readSinceCheck = false;
    PointerWatch m_watch;
    bool m_eventsTellEveryMotion;
    std::unique_ptr<PointerLock> m_lock;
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
