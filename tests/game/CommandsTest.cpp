// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu's commands: the situations they lead to and the sounds they make.
#include "game/StageSetFixture.h"

#include "game/FrameLoop.h"
#include "game/Options.h"
#include "game/StartUp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace rotavex {
namespace {

using Texts = std::vector<std::string>;
using Commands = testing::StageSetGame;

// The flags that tell the situations apart.
struct Situation {
    // PauseChecked is what marks a paused game, and Options stands for a whole group of menu
    // entries that Now expects to agree.
    bool Start, Pause, PauseChecked, Abort, Options, Lines;
    friend bool operator==(const Situation&, const Situation&) = default;
};
// GoogleTest uses this operator to print both situations when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Situation& s)
{
    return out << "start " << s.Start << " pause " << s.Pause << "/" << s.PauseChecked << " abort "
               << s.Abort << " options " << s.Options << " lines " << s.Lines;
}
constexpr Situation NoSet{false, false, false, false, true, false};
constexpr Situation Ready{true, false, false, false, true, false};
// The options are locked while the arm is moving and come back in a pause, as Paused shows.
constexpr Situation Playing{false, true, false, true, false, true};
constexpr Situation Paused{false, true, true, true, true, true};

// Reads the situation from the menus and also checks, at every call, what holds in all of them:
// the option entries are enabled or disabled together, the block colour entry stays disabled, and
// loading, quitting, help and version stay available. These checks do not stop the test, so a
// value is returned even after one fails.
Situation Now(const Game& game)
{
    const MenuState& m = game.Ui.Menus;
    const bool options = m.mnuKeyboard.Enabled;
    for (const MenuEntry* e : {&m.mnuMouse, &m.mnuBGM, &m.mnuSound, &m.mnuDif, &m.mnuFPS}) {
        EXPECT_EQ(e->Enabled, options);
    }
    EXPECT_FALSE(m.mnuBlockColor.Enabled);
    EXPECT_TRUE(m.mnuLoad.Enabled && m.mnuQuit.Enabled && m.mnuShowHelp.Enabled &&
                m.mnuVersion.Enabled);
    return {
        m.mnuStart.Enabled,  m.mnuPause.Enabled, m.mnuPause.Checked, m.mnuGameOver.Enabled, options,
        game.Ui.LinesVisible};
}

TEST_F(Commands, SituationsFollowTheCommands)
{
    // The fixture starts without a stage set, which leaves Start disabled.
    EXPECT_EQ(Now(G), NoSet);
    Load();
    EXPECT_EQ(Now(G), Ready);
    Start(G);
    EXPECT_EQ(Now(G), Playing);
    PauseOrResume(G);
    EXPECT_EQ(Now(G), Paused);
    PauseOrResume(G);
    EXPECT_EQ(Now(G), Playing);
    Abort(G);
    OnTmrMain(G); // the death animation, then GameOver
    EXPECT_EQ(Messages.Texts, Texts{"GemeOver!"});
    EXPECT_EQ(Now(G), Ready);
}

TEST_F(Commands, StartResetsTheArmAndStartsMusicAndEffect)
{
    Load();
    // The values differ from those a new game has, so that each reset below is visible.
    G.Play.ArmAngle = 2;
    G.Play.ArmRadius = 7;
    G.Play.SlowFrames = 12;
    G.Play.IsDead = true;
    G.Play.StopLoop = true;
    G.Play.TipX = 321;
    Start(G);
    EXPECT_EQ(G.Play.ArmAngle, 0.0f);
    EXPECT_EQ(G.Play.ArmRadius, 30);
    EXPECT_EQ(G.Play.SlowFrames, 0);
    EXPECT_FALSE(G.Play.IsDead);
    EXPECT_FALSE(G.Play.StopLoop);
    EXPECT_EQ(G.Play.TipX, 321); // the tip is not reset: the trail starts from it
    EXPECT_TRUE(G.Ui.tmrMainArmed);
    EXPECT_FALSE(Cursor.Visible);
    EXPECT_EQ(G.Play.CursorHome, (ScreenPoint{227, 192}));
    EXPECT_EQ(Music.Commands, Texts{"play midifile from 0"});
    EXPECT_EQ(Effects.Paths, Texts{Dir.Path() + "Start.WAV"});
}

TEST_F(Commands, OptionsOffSilenceStartPauseAndResume)
{
    Load();
    // The options are set before Start because their menu entries are disabled during play.
    ToggleBgm(G);
    ToggleSound(G);
    ChooseKeyboard(G);
    Start(G);
    PauseOrResume(G);
    PauseOrResume(G);
    EXPECT_TRUE(Music.Commands.empty());
    EXPECT_TRUE(Effects.Paths.empty());
    EXPECT_TRUE(Cursor.Moves.empty());
}

TEST_F(Commands, PauseStopsAndResumeContinuesTheMusic)
{
    Load();
    Start(G);
    // Drops the command Start sent, leaving just those of the pause and the resume for the
    // comparison.
    Music.Commands.clear();
    PauseOrResume(G);
    EXPECT_TRUE(G.Play.StopLoop);
    EXPECT_FALSE(G.Ui.tmrMainArmed);
    EXPECT_TRUE(Cursor.Visible);
    PauseOrResume(G);
    EXPECT_FALSE(G.Play.StopLoop);
    EXPECT_TRUE(G.Ui.tmrMainArmed);
    EXPECT_FALSE(Cursor.Visible);
    // Resuming sends "play" without "from 0", so the tune goes on where it stopped; Start's
    // command plays from the beginning.
    EXPECT_EQ(Music.Commands, (Texts{"stop midifile ", "play midifile"}));
}

TEST_F(Commands, AbortWhilePausedLeavesOptionsCursorAndMusicAlone)
{
    Load();
    Start(G);
    PauseOrResume(G);
    Music.Commands.clear();
    // The pause had disarmed the timer. Abort has to arm it again, or the loop that shows the
    // death animation would not run. The music was already stopped by the pause, so no second stop
    // is sent.
    Abort(G);
    EXPECT_FALSE(G.Ui.Menus.mnuPause.Checked);
    EXPECT_TRUE(G.Play.IsDead);
    EXPECT_TRUE(G.Ui.tmrMainArmed);
    EXPECT_TRUE(G.Ui.Menus.mnuKeyboard.Enabled);
    EXPECT_TRUE(Cursor.Visible);
    EXPECT_TRUE(Music.Commands.empty());
}

TEST_F(Commands, LoadShowsTheDialogAndLoadsStageOne)
{
    // The fake dialog returns this path as the user's choice, so the load goes through the dialog
    // and not straight to LoadStageSet.
    Dialog.Answer = SetPath;
    LoadStageData(G);
    EXPECT_EQ(Dialog.LastTitle, "ステージセットを開く");
    // The filter's parts are separated by NUL characters. They are added as a std::string because
    // a plain literal would be cut off at the first one.
    const std::string nul(1, '\0');
    EXPECT_EQ(Dialog.LastFilter, "ステージセット(*.sts)" + nul + "*.sts" + nul +
                                     "すべてのファイル(*.*)" + nul + "*.*");
    // The dialog gets the folder without the final slash that Path() carries.
    EXPECT_EQ(Dialog.LastInitialDir + "/", Dir.Path()); // the current directory: the program's
    EXPECT_EQ(G.Ui.Caption, "Rotavex - Tiny");
    EXPECT_EQ(G.Stage.StageSetPath, SetPath);
    EXPECT_EQ(G.Stage.StageSetDir, Dir.Path());
    EXPECT_EQ(G.Stage.StageCount, 2);
    EXPECT_EQ(G.Ui.Stage.Text, "1");
    EXPECT_EQ(G.Ui.StageName.Text, "One");
    EXPECT_TRUE(G.Ui.Menus.mnuStart.Enabled);
    EXPECT_TRUE(Messages.Texts.empty());
}

TEST_F(Commands, CancelledLoadChangesNothing)
{
    Load();
    Start(G);
    const Situation before = Now(G);
    const std::string caption = G.Ui.Caption;
    // An empty answer is how the dialog reports a cancel.
    Dialog.Answer = "";
    LoadStageData(G);
    // The count is 1 because the fixture's Load does not open the dialog.
    EXPECT_EQ(Dialog.Shown, 1);
    EXPECT_EQ(Now(G), before);
    EXPECT_EQ(G.Ui.Caption, caption);
    EXPECT_TRUE(Messages.Texts.empty());
}

TEST_F(Commands, UnusableStageSetIsRefusedWithoutChangingAnything)
{
    struct Case {
        const char* Name;
        const char* Contents; // nullptr: no file at all
        const char* Problem;
    };
    // The cases go from a file that cannot be read to one whose contents do not fit. 2147483648 is
    // one more than the largest 32-bit signed number, and the last set passes the [StageSet]
    // checks but lacks the section of its first stage.
    const Case cases[] = {
        {"missing.sts", nullptr, "there is no such file"},
        {"folder.sts", nullptr, "it cannot be read (Is a directory)"},
        {"pipe.sts", nullptr, "it cannot be read (Not a regular file)"}, // and does not block
        {"nostages.sts", "[StageSet]\r\nSetName=X\r\n",
         "its [StageSet] section has no \"Stages\" value"},
        {"word.sts", "[StageSet]\r\nStages=many\r\n",
         "its \"Stages\" value \"many\" is not a number"},
        {"zero.sts", "[StageSet]\r\nStages=0\r\n", "its \"Stages\" value 0 is less than 1"},
        {"huge.sts", "[StageSet]\r\nStages=2147483648\r\n",
         "its \"Stages\" value 2147483648 is too large"},
        {"nostage1.sts", "[StageSet]\r\nStages=1\r\n", "the stage set has no section [Stage1]"},
    };
    // The folder and the pipe are made here since the table can only describe regular files;
    // missing.sts is left out on purpose.
    std::filesystem::create_directory(Dir.Path() + "folder.sts");
    // Opening a pipe for reading waits for a writer, and there is none here, so the loader has to
    // see what kind of file it is before such an open.
    ASSERT_EQ(mkfifo((Dir.Path() + "pipe.sts").c_str(), 0600), 0);
    // A good set is loaded first, so that the checks after each refusal have a title, path, stage
    // count and name that could have changed.
    Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = c.Contents ? WriteFile(c.Name, c.Contents) : Dir.Path() + c.Name;
        // Keeps the count of messages to one per case.
        Messages.Texts.clear();
        EXPECT_FALSE(LoadStageSet(G, path));
        ASSERT_EQ(Messages.Texts.size(), 1u);
        EXPECT_NE(Messages.Texts[0].find(path), std::string::npos) << Messages.Texts[0];
        EXPECT_NE(Messages.Texts[0].find(c.Problem), std::string::npos) << Messages.Texts[0];
        EXPECT_EQ(G.Ui.Caption, "Rotavex - Tiny");
        EXPECT_EQ(G.Stage.StageSetPath, SetPath);
        EXPECT_EQ(G.Stage.StageCount, 2);
        EXPECT_EQ(G.Ui.StageName.Text, "One");
        EXPECT_TRUE(Music.Commands.empty());
    }
}

// Folder names made on a Japanese system are Shift-JIS bytes; every message shows them decoded.
TEST_F(Commands, RefusedSetNamesAShiftJisFolderReadably)
{
    // ステージ in Shift-JIS.
    const std::string path =
        Dir.Write("\x83\x58\x83\x65\x81\x5b\x83\x57/set.sts", "[StageSet]\r\nStages=x\r\n");
    // "Stages=x" makes the set unusable, so a message with the path appears. The file is opened by
    // its raw bytes; the decoding concerns the text shown.
    EXPECT_FALSE(LoadStageSet(G, path));
    ASSERT_EQ(Messages.Texts.size(), 1u);
    EXPECT_NE(Messages.Texts[0].find(Dir.Path() + "ステージ/set.sts"), std::string::npos)
        << Messages.Texts[0];
}

TEST_F(Commands, LoadDuringPlayEnablesStartBesidePauseAndAbort)
{
    Load();
    Start(G);
    // Loading enables Start but does not take Pause and Abort away, so the menus are in none of
    // the four situations named above.
    Load();
    EXPECT_TRUE(G.Ui.Menus.mnuStart.Enabled);
    EXPECT_TRUE(G.Ui.Menus.mnuPause.Enabled);
    EXPECT_TRUE(G.Ui.Menus.mnuGameOver.Enabled);
}

TEST_F(Commands, ClosingClosesTheMusicDevice)
{
    OnClosing(G);
    OnClosing(G); // the window may report its close more than once
    EXPECT_EQ(Music.Commands, Texts{"close midifile"});
    EXPECT_TRUE(G.Play.StopLoop);
}

TEST_F(Commands, StartUpOpensTheFirstTuneAndSelectsTenFramesPerSecond)
{
    testing::GameFixture fresh;
    // The fixture clears what start-up sent; start again to see it.
    StartUp(fresh.G, fresh.Dir.Path());
    EXPECT_EQ(fresh.Music.Commands, Texts{"open Bgm1.mid type sequencer alias midifile"});
    EXPECT_EQ(fresh.G.Play.TargetFps, 10);
    EXPECT_TRUE(fresh.G.Ui.Menus.mnuFPS10.Checked);
    EXPECT_EQ(fresh.G.Play.AppDir, fresh.Dir.Path());
    EXPECT_EQ(fresh.G.Palette.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(fresh.G.Palette.pixel(9, 0), qRgb(0, 255, 255));
    EXPECT_EQ(fresh.G.Palette.pixel(5, 0), qRgb(255, 255, 255));
}

TEST(CentreOnScreen, HalvesTheRoundedDifferenceTowardZero)
{
    const WindowPosition inside = CentreOnScreen(1920 * 15, 1080 * 15, 6600, 5000);
    EXPECT_EQ(inside.Left, (1920 * 15 - 6600) / 2);
    EXPECT_EQ(inside.Top, (1080 * 15 - 5000) / 2);
    // The difference is 1000 - 1015 = -15, and half of it toward zero is -7; rounding down would
    // give -8.
    const WindowPosition larger = CentreOnScreen(1000, 1000, 1015, 1015);
    EXPECT_EQ(larger.Left, -7);
    EXPECT_EQ(larger.Top, -7);
}

} // namespace
} // namespace rotavex
