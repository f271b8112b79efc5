// SPDX-License-Identifier: GPL-3.0-or-later
// The Options menu: input mode, music, effects, difficulty with its time and redraw, frame rate.
#include "game/StageSetFixture.h"

#include "game/Options.h"

#include <gtest/gtest.h>

namespace rotavex {
namespace {

using Options = testing::StageSetGame;

// The item cell of the first stage, (14, 12), in client pixels.
constexpr int ItemX = FieldLeft + 12 * 10 + 4, ItemY = 14 * 10 + 4;

// The time on screen is also the stored value: the command rescales whatever the label holds, so
// the test can plant 61 there directly.
TEST_F(Options, DifficultyKeepsTheTimeDoubledOnEasy)
{
    Load();
    G.Ui.RemnantTime.Text = "61";
    ChooseEasy(G);
    EXPECT_EQ(G.Ui.RemnantTime.Text, "122");
    // Easy is still chosen, so 61 now counts as doubled time. Halving drops the remainder, 61 / 2
    // = 30, and the next doubling gives 60: switching back and forth can lose a second.
    G.Ui.RemnantTime.Text = "61";
    ChooseNormal(G);
    EXPECT_EQ(G.Ui.RemnantTime.Text, "30");
    ChooseEasy(G);
    EXPECT_EQ(G.Ui.RemnantTime.Text, "60");
    ChooseEasy(G); // already Easy: nothing
    EXPECT_EQ(G.Ui.RemnantTime.Text, "60");
    // Leaving Easy halves the time whichever level comes next, so 60 becomes 30 here as it would
    // for Normal.
    ChooseHard(G);
    EXPECT_EQ(G.Ui.RemnantTime.Text, "30");
    ChooseEasy(G);
    EXPECT_EQ(G.Ui.RemnantTime.Text, "60");
    EXPECT_TRUE(G.Ui.Menus.mnuDifEasy.Checked);
    EXPECT_FALSE(G.Ui.Menus.mnuDifNormal.Checked || G.Ui.Menus.mnuDifHard.Checked);
}

TEST_F(Options, EasyDoublesTheTimeOfTheNextLoadedStage)
{
    // Chosen before any set is loaded, Easy must be applied by the load itself: the stage's 100
    // arrives as 200.
    ChooseEasy(G);
    Load();
    EXPECT_EQ(G.Ui.RemnantTime.Text, "200");
}

TEST_F(Options, DifficultyWithoutAStageSetOnlySetsMarks)
{
    ChooseEasy(G);
    EXPECT_EQ(G.Ui.RemnantTime.Text, "0");
    ChooseHard(G);
    ChooseNormal(G);
    EXPECT_EQ(G.Ui.RemnantTime.Text, "0");
    EXPECT_TRUE(G.Ui.Menus.mnuDifNormal.Checked);
}

TEST_F(Options, HardCoversItemsAndLeavingHardShowsThemAgain)
{
    Load();
    EXPECT_EQ(G.Surface.pixel(ItemX, ItemY), qRgb(255, 255, 0));
    // Marker values that a fresh stage setup has to overwrite; they would survive if Hard only
    // repainted the items.
    G.Play.PivotX = 0;
    G.Play.ItemCount = 2;
    ChooseHard(G);
    EXPECT_EQ(G.Surface.pixel(ItemX, ItemY), qRgb(0, 0, 0));
    EXPECT_EQ(G.Play.PivotX, 259); // back on the start cell
    EXPECT_EQ(G.Play.ItemCount, 0);
    // Normal and Hard share the same time scale, so this switch leaves 100 alone.
    EXPECT_EQ(G.Ui.RemnantTime.Text, "100");
    ChooseNormal(G);
    EXPECT_EQ(G.Surface.pixel(ItemX, ItemY), qRgb(255, 255, 0));
}

TEST_F(Options, NormalToEasyDoesNotRedraw)
{
    Load();
    // Zero is not the start position, so it stays only if neither command sets the stage up again.
    G.Play.PivotX = 0;
    ChooseEasy(G);
    ChooseNormal(G);
    EXPECT_EQ(G.Play.PivotX, 0);
}

TEST_F(Options, FrameRateCommandsCheckOneEntry)
{
    struct Case {
        int Fps;
        // A pointer to member lets the table name a menu entry without holding a reference to one
        // game's menus.
        MenuEntry MenuState::*Entry;
    };
    const Case cases[] = {{0, &MenuState::mnuFPSNowait},
                          {30, &MenuState::mnuFPS30},
                          {10, &MenuState::mnuFPS10},
                          {5, &MenuState::mnuFPS5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fps);
        ChooseFrameRate(G, c.Fps);
        EXPECT_EQ(G.Play.TargetFps, c.Fps);
        // Looks at all four entries after each choice, so a mark left behind on the previous entry
        // fails too.
        for (const Case& other : cases) {
            EXPECT_EQ((G.Ui.Menus.*other.Entry).Checked, other.Fps == c.Fps);
        }
    }
}

TEST_F(Options, InputModeAndSoundSwitchesSendNothing)
{
    ChooseKeyboard(G);
    EXPECT_TRUE(G.Ui.Menus.mnuKeyboard.Checked);
    EXPECT_FALSE(G.Ui.Menus.mnuMouse.Checked);
    ChooseMouse(G);
    EXPECT_FALSE(G.Ui.Menus.mnuKeyboard.Checked);
    EXPECT_TRUE(G.Ui.Menus.mnuMouse.Checked);
    ToggleBgm(G);
    ToggleSound(G);
    EXPECT_FALSE(G.Ui.Menus.mnuBGM.Checked);
    EXPECT_FALSE(G.Ui.Menus.mnuSound.Checked);
    // Switching music and input mode here only changes marks: no command reaches the music player
    // and the cursor is not moved.
    EXPECT_TRUE(Music.Commands.empty());
    EXPECT_TRUE(Cursor.Moves.empty());
}

TEST_F(Options, VersionBoxNamesTheVersion)
{
    ShowVersion(G);
    // Must stop the test on failure, because the next line reads the first message.
    ASSERT_EQ(Messages.Texts.size(), 1u);
    EXPECT_EQ(Messages.Texts[0].substr(0, 16), "Rotavex  Ver1.5\n");
}

} // namespace
} // namespace rotavex
