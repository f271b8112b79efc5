// SPDX-License-Identifier: GPL-3.0-or-later
// Keys and mouse buttons reach the game's handlers through the window's real event delivery.
#include "ScreenFixture.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>

namespace rotavex::testing {
namespace {

// How long a test waits for the loop at most: a busy machine runs it slowly, a quick one is done
// long before.
constexpr int Patience = 30'000;

class ScreenInput : public ScreenFixture {
protected:
    // Delivers a key event to the window as the platform does, auto-repeat flag included.
    void SendKey(QEvent::Type type, int key, bool autoRepeat = false)
    {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(Window(), &event);
    }
};

struct KeyCase {
    Qt::Key Key;
    int DeltaX, DeltaY;
    bool PlayState::*Held;
};

const KeyCase ArrowKeys[] = {
    {Qt::Key_Left, -7, 0, &PlayState::LeftHeld},
    {Qt::Key_Up, 0, -7, &PlayState::UpHeld},
    {Qt::Key_Right, 7, 0, &PlayState::RightHeld},
    {Qt::Key_Down, 0, 7, &PlayState::DownHeld},
};

TEST_F(ScreenInput, ArrowKeysMoveThePivotAndAreHeldUntilReleased)
{
    Action("mnuKeyboard")->trigger();
    for (const KeyCase& c : ArrowKeys) {
        SCOPED_TRACE(c.Key);
        const PlayState before = G().Play;
        SendKey(QEvent::KeyPress, c.Key);
        EXPECT_EQ(G().Play.PivotX, before.PivotX + c.DeltaX);
        EXPECT_EQ(G().Play.PivotY, before.PivotY + c.DeltaY);
        EXPECT_TRUE(G().Play.*c.Held);
        SendKey(QEvent::KeyRelease, c.Key);
        EXPECT_FALSE(G().Play.*c.Held);
    }
}

TEST_F(ScreenInput, ZAndXChangeTheArmLength)
{
    Action("mnuKeyboard")->trigger();
    G().Play.ArmRadius = 20;
    SendKey(QEvent::KeyPress, Qt::Key_Z);
    EXPECT_EQ(G().Play.ArmRadius, 25);
    EXPECT_TRUE(G().Play.GrowHeld);
    SendKey(QEvent::KeyPress, Qt::Key_X);
    EXPECT_EQ(G().Play.ArmRadius, 20);
    EXPECT_TRUE(G().Play.ShrinkHeld);
}

// X11 repeats a held key as release and press pairs: the key must stay held throughout, and
// each repeated press acts once more.
TEST_F(ScreenInput, AutoRepeatReleaseKeepsTheKeyHeld)
{
    Action("mnuKeyboard")->trigger();
    const int startX = G().Play.PivotX;
    SendKey(QEvent::KeyPress, Qt::Key_Right);
    SendKey(QEvent::KeyRelease, Qt::Key_Right, true);
    EXPECT_TRUE(G().Play.RightHeld);
    SendKey(QEvent::KeyPress, Qt::Key_Right, true);
    EXPECT_EQ(G().Play.PivotX, startX + 14);
    SendKey(QEvent::KeyRelease, Qt::Key_Right);
    EXPECT_FALSE(G().Play.RightHeld);
}

TEST_F(ScreenInput, KeysAreIgnoredInMouseModeAndOtherKeysDoNothing)
{
    const PlayState before = G().Play;
    SendKey(QEvent::KeyPress, Qt::Key_Left); // mouse mode at start-up
    EXPECT_EQ(G().Play.PivotX, before.PivotX);
    EXPECT_FALSE(G().Play.LeftHeld);

    Action("mnuKeyboard")->trigger();
    SendKey(QEvent::KeyPress, Qt::Key_A);
    SendKey(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(G().Play.PivotX, before.PivotX);
    EXPECT_EQ(G().Play.PivotY, before.PivotY);
}

TEST_F(ScreenInput, MouseButtonsOnTheClientAreaChangeTheArmDuringPlay)
{
    LoadSet(WriteSpinSet());
    const QPoint client = Screen->centralWidget()->geometry().center();
    const QPoint menuBar = Screen->menuBar()->geometry().center() + QPoint(150, 0);
    bool done = false;
    At(100, [&] {
        const int length = G().Play.ArmRadius;
        QTest::mousePress(Window(), Qt::LeftButton, {}, client);
        EXPECT_EQ(G().Play.ArmRadius, length + 5);
        EXPECT_EQ(G().Play.MouseButtonState, 1);
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, client);
        EXPECT_EQ(G().Play.MouseButtonState, 0);

        QTest::mousePress(Window(), Qt::RightButton, {}, client);
        EXPECT_EQ(G().Play.MouseButtonState, 2);
        QTest::mouseRelease(Window(), Qt::RightButton, {}, client);

        const int before = G().Play.ArmRadius;
        QTest::mousePress(Window(), Qt::MiddleButton, {}, client);
        QTest::mouseRelease(Window(), Qt::MiddleButton, {}, client);
        QTest::mousePress(Window(), Qt::LeftButton, {}, menuBar);
        EXPECT_EQ(G().Play.ArmRadius, before);
        EXPECT_EQ(G().Play.MouseButtonState, 0);
        Action("mnuPause")->trigger();
        done = true;
    });
    Action("mnuStart")->trigger();
    ASSERT_TRUE(SpinUntil([&] { return done && !G().InFrameLoop; }, Patience));
}

} // namespace
} // namespace rotavex::testing
