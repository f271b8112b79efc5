// SPDX-License-Identifier: GPL-3.0-or-later
// The File, Options and Help menus through the real window: what each command leaves shown.
#include "ScreenFixture.h"

#include "ui/HelpWindow.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

namespace rotavex::testing {
namespace {

// How long a test waits for the loop at most: a busy machine runs it slowly, a quick one is done
// long before.
constexpr int Patience = 30'000;

// The menu flags that tell the situations apart.
struct Situation {
    const char* Name;
    // Options is one flag for the six option entries, which are enabled and disabled together.
    // Abort is the state of mnuGameOver.
    bool Start, PauseEnabled, PauseChecked, Abort, Options;
};

constexpr Situation NoSetLoaded{"no set loaded", false, false, false, false, true};
constexpr Situation Ready{"ready", true, false, false, false, true};
constexpr Situation Playing{"playing", false, true, false, true, false};
// A paused game differs from a playing one in two flags: Pause is checked, and the options can be
// changed again. Start stays disabled, because the game is not over.
constexpr Situation Paused{"paused", false, true, true, true, true};

class ScreenCommands : public ScreenFixture {
protected:
    // Checks the flags as the window shows them.
    void ExpectSituation(const Situation& s)
    {
        SCOPED_TRACE(s.Name);
        EXPECT_EQ(Action("mnuStart")->isEnabled(), s.Start);
        EXPECT_EQ(Action("mnuPause")->isEnabled(), s.PauseEnabled);
        EXPECT_EQ(Action("mnuPause")->isChecked(), s.PauseChecked);
        EXPECT_EQ(Action("mnuGameOver")->isEnabled(), s.Abort);
        for (const char* option :
             {"mnuKeyboard", "mnuMouse", "mnuBGM", "mnuSound", "mnuDif", "mnuFPS"}) {
            EXPECT_EQ(Action(option)->isEnabled(), s.Options) << option;
        }
        for (const char* always : {"mnuLoad", "mnuQuit", "mnuShowHelp", "mnuVersion"})
            EXPECT_TRUE(Action(always)->isEnabled()) << always;
        // This entry is disabled in every situation, so it has no flag of its own.
        EXPECT_FALSE(Action("mnuBlockColor")->isEnabled());
    }
};

TEST_F(ScreenCommands, MenuFlagsFollowEveryCommand)
{
    ExpectSituation(NoSetLoaded);
    LoadSet(WriteSpinSet());
    EXPECT_EQ(Screen->windowTitle(), QStringLiteral("Rotavex - Spin"));
    EXPECT_EQ(Label("StageName")->text(), QStringLiteral("Round"));
    EXPECT_EQ(Label("RemnantTime")->text(), QStringLiteral("5000"));
    ExpectSituation(Ready);

    // Each step runs inside the frame loop, between frames.
    bool done = false;
    // Scheduled before Start is chosen, so the step is already waiting when the frame loop begins.
    // Each later step is scheduled from inside the one before, which keeps them in order however
    // slowly the loop runs.
    At(100, [&] {
        ExpectSituation(Playing);
        Action("mnuPause")->trigger();
        ExpectSituation(Paused);
        At(100, [&] {
            Action("mnuPause")->trigger(); // resume
            At(100, [&] {
                ExpectSituation(Playing);
                Action("mnuGameOver")->trigger();
                done = true;
            });
        });
    });
    Action("mnuStart")->trigger();
    // done is set right after the abort is chosen, while the loop may still be finishing. Waiting
    // for InFrameLoop to clear as well makes sure the game over has been handled before the flags
    // are checked.
    ASSERT_TRUE(SpinUntil([&] { return done && !G().InFrameLoop; }, Patience));
    // The spelling is the game's own text and is compared exactly.
    EXPECT_EQ(BoxTexts, std::vector<std::string>{"GemeOver!"});
    // The stage set stays loaded after a game over, so the window is ready for another start.
    ExpectSituation(Ready);
}

TEST_F(ScreenCommands, ShortcutsActOnlyWhileTheirEntryIsEnabled)
{
    Screen->activateWindow();
    // Shortcuts work only in an active window. Without this wait the keys could be lost, and the
    // checks that nothing happened would pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Screen.get(), Patience));
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F12}) {
        QTest::keyClick(Window(), key);
        // Lets anything a key has queued run before the flags are looked at.
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(G().Ui.tmrMainArmed);
    EXPECT_FALSE(G().Ui.Menus.mnuPause.Checked);
    // The options are disabled during play, so an enabled entry shows that F2 had no effect.
    EXPECT_TRUE(G().Ui.Menus.mnuKeyboard.Enabled); // no game was started

    // The path the file dialog will return when Ctrl+L opens it.
    Dialog.Answer = WriteSpinSet();
    QTest::keyClick(Window(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(Dialog.Shown, 1);
    bool paused = false;
    // F3 has to arrive while the loop runs, so it is scheduled before F2 starts the game. The mark
    // is noted at once, to show that the key itself set it.
    At(100, [&] {
        QTest::keyClick(Window(), Qt::Key_F3);
        paused = G().Ui.Menus.mnuPause.Checked;
    });
    QTest::keyClick(Window(), Qt::Key_F2);
    ASSERT_TRUE(SpinUntil([&] { return paused && !G().InFrameLoop; }, Patience));
    ExpectSituation(Paused);
}

TEST_F(ScreenCommands, CancelledLoadShowsTheDialogAndChangesNothing)
{
    // An empty answer is what the game gets from a cancelled dialog.
    Dialog.Answer.clear();
    Action("mnuLoad")->trigger();
    EXPECT_EQ(Dialog.Shown, 1);
    EXPECT_EQ(Dialog.LastTitle, "ステージセットを開く");
    // The filter alternates descriptions and patterns, separated by NULs. It is joined from pieces
    // because a single literal would be cut at the first NUL, and no NUL follows the last pattern.
    const std::string filter = std::string("ステージセット(*.sts)") + '\0' + "*.sts" + '\0' +
                               "すべてのファイル(*.*)" + '\0' + "*.*";
    EXPECT_EQ(Dialog.LastFilter, filter);
    EXPECT_EQ(Screen->windowTitle(), QStringLiteral("Rotavex"));
    EXPECT_EQ(Label("StageName")->text(), QStringLiteral("未読み込み"));
    ExpectSituation(NoSetLoaded);
}

TEST_F(ScreenCommands, CommandLineSetThatCannotBeOpenedIsRefusedWithAMessage)
{
    const std::string missing = Dir.Path() + "no such set.sts";
    Screen->LoadStageSetFromCommandLine(missing);
    ASSERT_EQ(BoxTexts.size(), 1u);
    EXPECT_NE(BoxTexts[0].find(missing), std::string::npos) << BoxTexts[0];
    EXPECT_EQ(Screen->windowTitle(), QStringLiteral("Rotavex"));
    ExpectSituation(NoSetLoaded);

    // The same window then accepts a good path, so the refusal has left nothing behind that blocks
    // loading.
    Screen->LoadStageSetFromCommandLine(WriteSpinSet());
    EXPECT_EQ(Screen->windowTitle(), QStringLiteral("Rotavex - Spin"));
    ExpectSituation(Ready);
}

// A checkable action flips its own mark when chosen; the window must show the game's mark.
TEST_F(ScreenCommands, OptionMarksShowTheGamesChoiceNotTheActionsToggle)
{
    struct Step {
        const char* Chosen;
        std::vector<const char*> Checked, Unchecked;
    };
    // The steps run on one window and build on each other. Choosing mnuKeyboard or mnuDifHard
    // twice must keep the mark that the action's own toggle would clear. mnuBGM starts checked, so
    // its first choice clears the mark and its second brings it back.
    const Step steps[] = {
        {"mnuMouse", {"mnuMouse"}, {"mnuKeyboard"}},
        {"mnuKeyboard", {"mnuKeyboard"}, {"mnuMouse"}},
        {"mnuKeyboard", {"mnuKeyboard"}, {"mnuMouse"}},
        {"mnuFPS10", {"mnuFPS10"}, {"mnuFPSNowait", "mnuFPS30", "mnuFPS5"}},
        {"mnuFPS30", {"mnuFPS30"}, {"mnuFPSNowait", "mnuFPS10", "mnuFPS5"}},
        {"mnuDifNormal", {"mnuDifNormal"}, {"mnuDifHard", "mnuDifEasy"}},
        {"mnuDifHard", {"mnuDifHard"}, {"mnuDifNormal", "mnuDifEasy"}},
        {"mnuDifHard", {"mnuDifHard"}, {"mnuDifNormal", "mnuDifEasy"}},
        {"mnuBGM", {}, {"mnuBGM"}},
        {"mnuBGM", {"mnuBGM"}, {}},
        {"mnuSound", {}, {"mnuSound"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Chosen);
        Action(step.Chosen)->trigger();
        for (const char* name : step.Checked)
            EXPECT_TRUE(Action(name)->isChecked()) << name;
        for (const char* name : step.Unchecked)
            EXPECT_FALSE(Action(name)->isChecked()) << name;
    }
    // The last frame rate chosen was mnuFPS30, and the steps after it must not change it.
    EXPECT_EQ(G().Play.TargetFps, 30);
}

TEST_F(ScreenCommands, DifficultyChangeShowsTheNewTimeAndRedrawsTheItems)
{
    LoadSet(WriteSpinSet("61"));
    // Renders the widget into an image and reads one pixel from the middle of the cell. The mask
    // drops the alpha byte, so only the colour is compared.
    const auto itemPixel = [&] {
        // The item cell at row 3, column 3: client pixels x 134 to 143, y 30 to 39.
        return Screen->centralWidget()->grab().toImage().pixel(138, 34) & 0xFFFFFF;
    };
    EXPECT_EQ(itemPixel(), 0xFFFF00u);

    // Easy doubles the stage's time, 61 to 122, and Hard goes back to the plain 61.
    Action("mnuDifEasy")->trigger();
    EXPECT_EQ(Label("RemnantTime")->text(), QStringLiteral("122"));
    Action("mnuDifHard")->trigger();
    EXPECT_EQ(Label("RemnantTime")->text(), QStringLiteral("61"));
    EXPECT_EQ(itemPixel(), 0x000000u); // covered on Hard
    // Leaving Hard must uncover the item at once, without reloading the set.
    Action("mnuDifNormal")->trigger();
    EXPECT_EQ(itemPixel(), 0xFFFF00u);
}

TEST_F(ScreenCommands, VersionBoxNamesTheVersion)
{
    Action("mnuVersion")->trigger();
    ASSERT_EQ(BoxTexts.size(), 1u);
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with this.
    EXPECT_EQ(BoxTexts[0].rfind("Rotavex  Ver1.5", 0), 0u) << BoxTexts[0];
}

// Returns the first visible help window, or null. Hidden ones are skipped because a closed window
// can still be among the top-level widgets. The pointer is borrowed, so the caller must not delete
// it.
HelpWindow* OpenHelpWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* help = dynamic_cast<HelpWindow*>(widget);
        if (help != nullptr && help->isVisible()) return help;
    }
    return nullptr;
}

TEST_F(ScreenCommands, HelpOpensBesideTheGameAtTheDocumentsTopOrSaysItIsMissing)
{
    // No document has been written yet, so the window opens with the notice in its place.
    Action("mnuShowHelp")->trigger();
    HelpWindow* help = OpenHelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->isModal());
    EXPECT_NE(help->toPlainText().indexOf(QStringLiteral("could not be found")), -1);
    help->close();

    // 200 paragraphs make the document taller than the window, so there is something to scroll.
    std::string document = "<h1>Playing Rotavex</h1>";
    for (int i = 0; i < 200; ++i)
        document += "<p>line</p>";
    Dir.Write("Rotavx.html", document);
    Action("mnuShowHelp")->trigger();
    help = OpenHelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->toPlainText().startsWith(QStringLiteral("Playing Rotavex")));
    // Read to the end, then asked for again: it opens at the top.
    help->verticalScrollBar()->setValue(help->verticalScrollBar()->maximum());
    // Without this the check for 0 below would also pass for a document that cannot scroll.
    ASSERT_GT(help->verticalScrollBar()->value(), 0);
    Action("mnuShowHelp")->trigger();
    EXPECT_EQ(help->verticalScrollBar()->value(), 0);
    // The open window is used again; no second one takes its place.
    EXPECT_EQ(OpenHelpWindow(), help);
}

} // namespace
} // namespace rotavex::testing
