// SPDX-License-Identifier: GPL-3.0-or-later
// Whole games, headless: from Start through the frame loop to a clear or a crash.
#include "game/StageSetFixture.h"

#include "game/FrameLoop.h"
#include "game/Options.h"
#include "game/PlanPlayer.h"
#include "game/PlayerInput.h"
#include "game/StageLoading.h"

#include <gtest/gtest.h>

namespace rotavex {
namespace {

using Texts = std::vector<std::string>;
using GamePlay = testing::StageSetGame;

TEST_F(GamePlay, ArmTurningInPlaceClearsTheFirstStage)
{
    Load();
    Start(G);
    OnTmrMain(G);
    EXPECT_EQ(Messages.Texts, (Texts{"Congratulations!", "You Got HighScore!!!"}));
    // Four frames: the time fell by one each, and the score is written to the cleared stage.
    EXPECT_NE(Dir.Read("set.sts").find("[Stage1]\r\nFileName=first.txt\r\nStageName=One\r\n"
                                       "Time=100\r\nRadius=30\r\nBGM=3\r\nHighScore=97\r\n"),
              std::string::npos)
        << Dir.Read("set.sts");
    EXPECT_EQ(G.Ui.Stage.Text, "2");
    EXPECT_EQ(G.Ui.HighScore.Text, "500");
    EXPECT_EQ(G.Ui.RemnantTime.Text, "50");
    EXPECT_TRUE(G.Ui.Menus.mnuStart.Enabled);
    EXPECT_TRUE(Cursor.Visible);
    EXPECT_EQ(Effects.Paths, (Texts{Dir.Path() + "Start.WAV", Dir.Path() + "Clear.WAV"}));
}

// A plan's replay plays the stage as the player would, but stores no high score.
TEST_F(GamePlay, ReplayClearsTheStageWithoutStoringAHighScore)
{
    Load();
    const std::string before = Dir.Read("set.sts");
    Plan plan;
    plan.SetFileName = "set.sts";
    plan.Frames.assign(4, 0); // the arm turning in place reaches the goal in frame 4
    plan.Score = 97;
    PlanPlayer player(plan);
    StartPlan(G, player);
    OnTmrMain(G);
    EXPECT_EQ(Messages.Texts, Texts{"Congratulations!"});
    EXPECT_EQ(Dir.Read("set.sts"), before);
    EXPECT_EQ(G.Ui.Stage.Text, "2");

    // The player's own game afterwards stores again.
    LoadStage(G, 1);
    Messages.Texts.clear();
    Start(G);
    OnTmrMain(G);
    EXPECT_EQ(Messages.Texts, (Texts{"Congratulations!", "You Got HighScore!!!"}));
}

TEST_F(GamePlay, CrashReloadsTheSameStageWithItsItemsBack)
{
    Load();
    ChooseKeyboard(G);
    Start(G);
    // Steer right at once and hold: the arm moves away from the goal and leaves the field.
    G.StageMap.Cell(14, 12) = CellEmpty; // as if collected
    OnKeyDown(G, KeyRight);
    OnTmrMain(G);
    ASSERT_EQ(Messages.Texts, Texts{"GemeOver!"});
    EXPECT_EQ(G.Ui.Stage.Text, "1");
    EXPECT_EQ(G.StageMap.Cell(14, 12), CellItem);
    EXPECT_EQ(G.Ui.RemnantTime.Text, "100");
    EXPECT_EQ(G.Ui.Score.Text, "0");
    EXPECT_TRUE(G.Ui.Menus.mnuStart.Enabled);
    EXPECT_TRUE(G.Play.RightHeld); // a key held through the crash stays held
}

// A window system that can neither move the cursor nor lock it (a Wayland compositor without
// pointer lock) would leave mouse mode steering by a cursor that never comes home.
TEST_F(GamePlay, MouseModeWhereTheCursorCannotBeHeldSaysSoOnceAndTheKeysSteer)
{
    Load();
    Cursor.Holds = false;
    Start(G); // in mouse mode, the default
    EXPECT_EQ(Messages.Texts, Texts{NoMouseModeHere});
    EXPECT_TRUE(G.Ui.Menus.mnuKeyboard.Checked);
    EXPECT_FALSE(G.Ui.Menus.mnuMouse.Checked);
    // Steered right by the held key, frame after frame, off the field: no box on the way.
    OnKeyDown(G, KeyRight);
    OnTmrMain(G);
    EXPECT_EQ(Messages.Texts, (Texts{NoMouseModeHere, "GemeOver!"}));
    EXPECT_TRUE(Cursor.Moves.empty());
    EXPECT_TRUE(Cursor.Visible);

    // Keyboard mode stays; choosing mouse mode again is told again at its Start.
    OnKeyUp(G, KeyRight);
    Messages.Texts.clear();
    Start(G);
    EXPECT_TRUE(Messages.Texts.empty());
    Abort(G);
    OnTmrMain(G);
    ChooseMouse(G);
    Messages.Texts.clear();
    Start(G);
    EXPECT_EQ(Messages.Texts, Texts{NoMouseModeHere});
    EXPECT_TRUE(G.Ui.Menus.mnuKeyboard.Checked);
}

} // namespace
} // namespace rotavex
