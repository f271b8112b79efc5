// SPDX-License-Identifier: GPL-3.0-or-later
// The window's ports where they spare the X server and the processor: the cursor position known
// between pointer events, and the alarm that ends a frame's wait.
#include "ScreenFixture.h"

#include "platform/Clock.h"
#include "ui/WindowPorts.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <memory>

namespace rotavex::testing {
namespace {

using WindowPorts = ScreenFixture;

// A cursor told that the window system reports every motion as an event, as X11 does: once read
// over the window, the position holds until a pointer event arrives, or until it is read again
// from the event loop a second later. Here the cursor is moved behind its back, with no event,
// to show what it relies on.
TEST_F(WindowPorts, TheCursorIsReadAgainAfterAPointerEventOrFromTheEventLoop)
{
    QtCursor cursor(*Screen, true);
    const QPoint centre = Screen->geometry().center();
    QCursor::setPos(centre);
    // The offscreen platform tells no crossing: the window is told as X11 would tell it.
    const QPointF inside = Window()->mapFromGlobal(QPointF(centre));
    QEnterEvent entered(inside, inside, QPointF(centre));
    QCoreApplication::sendEvent(Window(), &entered);
    ASSERT_TRUE(Screen->underMouse());
    const ScreenPoint read = cursor.GetPos();
    ASSERT_EQ(QPoint(read.x, read.y), centre);

    QCursor::setPos(centre + QPoint(5, 0)); // its event has not been handled yet
    const ScreenPoint held = cursor.GetPos();
    EXPECT_EQ(QPoint(held.x, held.y), centre);

    QMouseEvent moved(QEvent::MouseMove, QPointF(5, 5), QPointF(centre + QPoint(5, 0)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Window(), &moved);
    const auto readAt = std::chrono::steady_clock::now();
    const ScreenPoint after = cursor.GetPos();
    EXPECT_EQ(QPoint(after.x, after.y), centre + QPoint(5, 0));

    // Without an event it is read again a second later, by the event loop: a frame never waits
    // for the X server then. The offscreen platform's own event of the move is left out.
    const QPoint moved9 = centre + QPoint(9, 0);
    QCursor::setPos(moved9);
    struct DropMoves final : QObject {
        bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::MouseMove; }
    } dropMoves;
    QCoreApplication::instance()->installEventFilter(&dropMoves);
    EXPECT_EQ(cursor.GetPos().x, centre.x() + 5);
    ASSERT_TRUE(SpinUntil([&] { return cursor.GetPos().x == moved9.x(); }));
    // About a second: a coarse timer, which may end 5 % early.
    EXPECT_GE(std::chrono::steady_clock::now() - readAt, std::chrono::milliseconds(900));
    QCoreApplication::instance()->removeEventFilter(&dropMoves);
}

// Away from the window nothing tells of its motion, so it is read every time.
TEST_F(WindowPorts, TheCursorAwayFromTheWindowIsReadEveryTime)
{
    QtCursor cursor(*Screen, true);
    const QPoint away = Screen->frameGeometry().bottomRight() + QPoint(40, 40);
    QCursor::setPos(away);
    ASSERT_FALSE(Screen->underMouse());
    EXPECT_EQ(cursor.GetPos().x, away.x());
    QCursor::setPos(away + QPoint(3, 0));
    EXPECT_EQ(cursor.GetPos().x, away.x() + 3);
}

// A pointer lock as native Wayland's: the pointer's motion moves a stand-in position.
class FakePointerLock final : public PointerLock {
public:
    void Lock(QWindow&) override { Locked = true; }
    void Unlock() override { Locked = false; }
    QPoint Position() const override
    {
        return {static_cast<int>(std::floor(At.x())), static_cast<int>(std::floor(At.y()))};
    }
    void Place(QPoint point) override { At += QPointF(point - Position()); }
    void Move(double dx, double dy)
    {
        if (Locked) At += QPointF(dx, dy);
    }
    bool Locked = false;
    QPointF At{500.25, 400.5};
};

// Where the pointer cannot be moved, mouse mode must still see the motion it would see on X11:
// the cursor is held by the lock while hidden, read from the stand-in and put back there, and
// at 2x motion of less than two screen pixels a frame adds up to client pixels.
TEST_F(WindowPorts, WithAPointerLockTheHeldCursorIsTheLocksStandIn)
{
    auto owned = std::make_unique<FakePointerLock>();
    FakePointerLock& lock = *owned;
    QtCursor cursor(*Screen, false, std::move(owned));
    EXPECT_TRUE(cursor.CanHold());
    cursor.SetScale(2);
    const QPoint pointer = Screen->geometry().center();
    QCursor::setPos(pointer);

    // As CaptureCursor does: to the centre, read back as home, hidden.
    const ScreenPoint home{100, 80};
    cursor.SetPos(home);
    EXPECT_EQ(cursor.GetPos(), home);
    EXPECT_FALSE(lock.Locked);
    cursor.SetVisible(false);
    EXPECT_TRUE(lock.Locked);

    // Four frames of 1.5 screen pixels right and 3 down each: 3 and 6 client pixels in all.
    ScreenPoint moved{};
    for (int frame = 0; frame < 4; ++frame) {
        lock.Move(1.5, 3);
        const ScreenPoint now = cursor.GetPos();
        moved.x += now.x - home.x;
        moved.y += now.y - home.y;
        cursor.SetPos(home);
    }
    EXPECT_EQ(moved, (ScreenPoint{3, 6}));
    EXPECT_EQ(QCursor::pos(), pointer); // never moved: the window system would refuse

    cursor.SetVisible(true);
    EXPECT_FALSE(lock.Locked);
}

// The alarm wakes a waiting event loop once its tick has begun: the safety timer, which would
// otherwise end the wait, never has to.
TEST(TickAlarmTest, WakesTheEventLoopAtTheTick)
{
    SystemClock clock;
    TickAlarm alarm;
    ASSERT_TRUE(alarm.Works());
    QTimer safety;
    safety.setSingleShot(true);
    for (const std::uint32_t ahead : {0u, 1u, 30u}) {
        SCOPED_TRACE(ahead);
        const std::uint32_t tick = clock.Now() + ahead;
        alarm.Set(tick);
        safety.start(30'000);
        while (TickBefore(clock.Now(), tick) && safety.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_TRUE(safety.isActive());
        EXPECT_FALSE(TickBefore(clock.Now(), tick));
    }
    alarm.Clear();
}

} // namespace
} // namespace rotavex::testing
