// SPDX-License-Identifier: GPL-3.0-or-later
// The focus: at the defaults a live game runs on when Rotavex loses the focus or is minimised,
// with the pointer free meanwhile; "Pause when inactive" pauses it instead. Keys and buttons held
// when a box or another window takes the keyboard are released, and the pointer is free while a
// box is open and after a game over.
#include "ScreenFixture.h"

#include "game/HeldKeys.h"
#include "ui/Preferences.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

namespace rotavex::testing {
namespace {

bool PointerHidden()
{
    return QGuiApplication::overrideCursor() != nullptr;
}

class ScreenFocus : public ScreenFixture {
protected:
    // Rotavex loses the focus and gets it back in each of these ways.
    struct Leaving {
        const char* What;
        std::function<void()> Leave;
        std::function<void()> Back;
    };
    std::vector<Leaving> Ways()
    {
        return {
            {"another window", [this] { m_other.show(); },
             [this] {
                 m_other.hide();
                 Screen->activateWindow();
             }},
            {"another application",
             [this] {
                 m_other.show(); // takes the focus, and the application is no longer active
                 emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
             },
             [this] {
                 m_other.hide();
                 Screen->activateWindow();
                 emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
             }},
            {"minimised", [this] { Screen->showMinimized(); },
             [this] {
                 Screen->showNormal();
                 Screen->activateWindow();
             }},
        };
    }

    // Starts a game in the spin set, mouse mode, and waits for its first frames.
    void StartSpinning() { Action("mnuStart")->trigger(); }

    bool Playing() { return G().InFrameLoop && !G().Ui.Menus.mnuPause.Checked; }

    // Ends the game with Abort and waits for Start.
    void EndTheGame()
    {
        Action("mnuGameOver")->trigger();
        ASSERT_TRUE(SpinUntil([&] { return G().Ui.Menus.mnuStart.Enabled && !G().InFrameLoop; }));
    }

    void SendKey(QEvent::Type type, int key)
    {
        QKeyEvent event(type, key, Qt::NoModifier);
        QCoreApplication::sendEvent(Window(), &event);
    }

    QWidget m_other; // another application's window, as far as the focus goes
};

TEST_F(ScreenFocus, AtTheDefaultsLosingTheFocusLeavesTheGameRunningWithThePointerFree)
{
    LoadSet(WriteSpinSet()); // mouse mode
    EXPECT_FALSE(Action("mnuPauseWhenInactive")->isChecked());
    for (const Leaving& way : Ways()) {
        SCOPED_TRACE(way.What);
        Screen->showNormal();
        Screen->activateWindow();
        bool runsOn = false, shown = false, free = false, followed = true, heldAgain = false;
        QPoint put;
        std::int32_t pivotX = 0, pivotY = 0;
        std::string time;
        At(200, [&] {
            way.Leave();
            // Once the window system has told the window, the player moves the pointer.
            At(100, [&] {
                put = QCursor::pos() + QPoint(40, 30);
                QCursor::setPos(put);
                pivotX = G().Play.PivotX;
                pivotY = G().Play.PivotY;
                time = G().Ui.RemnantTime.Text;
                At(300, [&] {
                    runsOn = Playing() && G().Ui.RemnantTime.Text != time;
                    shown = !PointerHidden();
                    free = QCursor::pos() == put;
                    followed = G().Play.PivotX != pivotX || G().Play.PivotY != pivotY;
                    way.Back();
                    At(300, [&] {
                        heldAgain = PointerHidden() && Playing();
                        Action("mnuGameOver")->trigger();
                    });
                });
            });
        });
        StartSpinning();
        ASSERT_TRUE(SpinUntil([&] { return G().Ui.Menus.mnuStart.Enabled && !G().InFrameLoop; }));
        EXPECT_TRUE(runsOn);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(free);
        EXPECT_FALSE(followed); // the pivot does not follow a pointer that is not held
        EXPECT_TRUE(heldAgain);
        EXPECT_FALSE(PointerHidden());
    }
}

TEST_F(ScreenFocus, WithPauseWhenInactiveLosingTheFocusOrMinimisingPausesALiveGame)
{
    Screen->SetPauseWhenInactive(true);
    const Leaving ways[] = {
        {"another application",
         [] { emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive); },
         {}},
        {"minimised", [this] { Screen->showMinimized(); }, {}},
    };
    LoadSet(WriteSpinSet());
    for (const Leaving& way : ways) {
        SCOPED_TRACE(way.What);
        Screen->showNormal();
        At(200, way.Leave);
        StartSpinning();
        ASSERT_TRUE(
            SpinUntil([&] { return G().Ui.Menus.mnuPause.Checked && !G().InFrameLoop; }, 30000));
        const MenuState& menus = G().Ui.Menus;
        EXPECT_TRUE(menus.mnuMouse.Enabled); // the options, as after Pause
        EXPECT_FALSE(PointerHidden());       // the cursor shows again
        EndTheGame();
    }
}

TEST_F(ScreenFocus, PauseWhenInactiveIsRemembered)
{
    const QByteArray runConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Dir.Path() + "config"));
    SavePreferences({2, false, QStringLiteral("en"), true});
    Action("mnuPauseWhenInactive")->trigger();
    EXPECT_TRUE(Action("mnuPauseWhenInactive")->isChecked());
    EXPECT_EQ(LoadPreferences(), (Preferences{2, false, QStringLiteral("en"), true, true}));
    Action("mnuPauseWhenInactive")->trigger();
    EXPECT_FALSE(LoadPreferences().PauseWhenInactive);
    qputenv("XDG_CONFIG_HOME", runConfig);
}

TEST_F(ScreenFocus, OutsideAGameLosingTheFocusChangesNothing)
{
    Screen->SetPauseWhenInactive(true);
    LoadSet(WriteSpinSet());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(G().Ui.Menus.mnuPause.Checked);
    EXPECT_TRUE(G().Ui.Menus.mnuStart.Enabled);
}

TEST_F(ScreenFocus, ThePointerIsFreeWhileABoxIsOpenAndHeldAgainAfter)
{
    LoadSet(WriteSpinSet()); // mouse mode
    bool hiddenInBox = true;
    bool hiddenAfterBox = false;
    AnswerBoxes(false);
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        hiddenInBox = PointerHidden();
        box->accept();
        At(100, [&] {
            hiddenAfterBox = PointerHidden();
            Action("mnuPause")->trigger();
        });
    });
    watcher.start(5);
    At(200, [&] { Action("mnuVersion")->trigger(); });
    StartSpinning();
    ASSERT_TRUE(
        SpinUntil([&] { return G().Ui.Menus.mnuPause.Checked && !G().InFrameLoop; }, 30000));
    EXPECT_FALSE(hiddenInBox);
    EXPECT_TRUE(hiddenAfterBox);
}

// The game releases the pointer for "GemeOver!": it stays shown in the box and after it, every
// time.
TEST_F(ScreenFocus, ThePointerShowsInTheBoxAndAfterEveryGameOver)
{
    LoadSet(WriteSpinSet()); // mouse mode
    AnswerBoxes(false);
    bool hiddenInBox = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        hiddenInBox = hiddenInBox || PointerHidden();
        box->accept();
    });
    watcher.start(5);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        At(200, [&] {
            EXPECT_TRUE(PointerHidden()); // held during play
            Action("mnuGameOver")->trigger();
        });
        StartSpinning();
        ASSERT_TRUE(SpinUntil([&] { return G().Ui.Menus.mnuStart.Enabled && !G().InFrameLoop; }));
        EXPECT_FALSE(hiddenInBox);
        EXPECT_FALSE(PointerHidden());
    }
}

// A release that another window has the keyboard for never reaches the game.
TEST_F(ScreenFocus, KeysAndTheButtonHeldWhenAnotherWindowTakesTheKeyboardAreReleased)
{
    LoadSet(WriteSpinSet());
    Action("mnuKeyboard")->trigger();
    AnswerBoxes(false);
    struct Case {
        const char* What;
        std::function<void()> TakeTheKeyboard; // and then gives it back
    };
    const Case cases[] = {
        {"a box",
         [this] {
             QTimer::singleShot(50, [] {
                 if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                     box->accept();
             });
             Action("mnuVersion")->trigger();
         }},
        {"another window",
         [this] {
             m_other.show();
             SpinUntil([] { return false; }, 50);
             m_other.hide();
             Screen->activateWindow();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SendKey(QEvent::KeyPress, Qt::Key_Left);
        SendKey(QEvent::KeyPress, Qt::Key_Z);
        G().Play.MouseButtonState = 1;
        ASSERT_EQ(HeldKeysOf(G()), HeldLeft | HeldGrow);
        c.TakeTheKeyboard();
        EXPECT_EQ(HeldKeysOf(G()), 0);
        EXPECT_EQ(G().Play.MouseButtonState, 0);
        // The keyboard back, a key pressed holds as before.
        SendKey(QEvent::KeyPress, Qt::Key_Left);
        EXPECT_EQ(HeldKeysOf(G()), HeldLeft);
        SendKey(QEvent::KeyRelease, Qt::Key_Left);
    }
}

} // namespace
} // namespace rotavex::testing
