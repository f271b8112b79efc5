// SPDX-License-Identifier: GPL-3.0-or-later
// A live game pauses when Rotavex loses the focus to another application or is minimised, and
// the pointer is free while a box is open.
#include "ScreenFixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace rotavex::testing {
namespace {

using ScreenFocus = ScreenFixture;

TEST_F(ScreenFocus, LosingTheFocusOrMinimisingPausesALiveGame)
{
    struct Case {
        const char* What;
        std::function<void(GameScreen&)> Leave;
    };
    // Emitting the signal takes the place of a real switch to another application, which a test
    // cannot count on. Minimising goes through the window itself.
    const Case cases[] = {
        {"another application",
         [](GameScreen&) { emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive); }},
        {"minimised", [](GameScreen& screen) { screen.showMinimized(); }},
    };
    LoadSet(WriteSpinSet());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Brings the window back if the case before minimised it.
        Screen->showNormal();
        At(200, [&] { c.Leave(*Screen); });
        Action("mnuStart")->trigger();
        // The mark alone is not enough: the loop must also have ended before the state is read and
        // the game aborted.
        ASSERT_TRUE(
            SpinUntil([&] { return G().Ui.Menus.mnuPause.Checked && !G().InFrameLoop; }, 30000));
        // A reference, so the wait at the end of the case sees the current flags and not a copy.
        const MenuState& menus = G().Ui.Menus;
        EXPECT_TRUE(menus.mnuMouse.Enabled);                   // the options, as after Pause
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // the cursor shows again
        Action("mnuGameOver")->trigger();                      // end the game for the next case
        ASSERT_TRUE(SpinUntil([&] { return menus.mnuStart.Enabled && !G().InFrameLoop; }, 30000));
    }
}

TEST_F(ScreenFocus, OutsideAGameLosingTheFocusChangesNothing)
{
    LoadSet(WriteSpinSet());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(G().Ui.Menus.mnuPause.Checked);
    EXPECT_TRUE(G().Ui.Menus.mnuStart.Enabled);
}

TEST_F(ScreenFocus, ThePointerIsFreeWhileABoxIsOpenAndHeldAgainAfter)
{
    LoadSet(WriteSpinSet()); // mouse mode
    // Both start at the opposite of what is expected, so the test fails if the watcher never gets
    // to a box.
    bool hiddenInBox = true;
    bool hiddenAfterBox = false;
    // The box must stay open until the watcher below has looked at the cursor and accepted it.
    AnswerBoxes(false);
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        hiddenInBox = QGuiApplication::overrideCursor() != nullptr;
        box->accept();
        // The game needs time to run again before the cursor is read. The pause then ends the
        // loop, which the wait below depends on.
        At(100, [&] {
            hiddenAfterBox = QGuiApplication::overrideCursor() != nullptr;
            Action("mnuPause")->trigger();
        });
    });
    watcher.start(5);
    // Opens the version box in the middle of the game, as that entry stays enabled during play.
    At(200, [&] { Action("mnuVersion")->trigger(); });
    Action("mnuStart")->trigger();
    ASSERT_TRUE(
        SpinUntil([&] { return G().Ui.Menus.mnuPause.Checked && !G().InFrameLoop; }, 30000));
    EXPECT_FALSE(hiddenInBox);
    EXPECT_TRUE(hiddenAfterBox);
}

} // namespace
} // namespace rotavex::testing
