// SPDX-License-Identifier: GPL-3.0-or-later
// Watching the runs the window recorded: the entries are there when the stage has a run, the
// replay plays through the window's frame loop, writes nothing, and gives the player's stage and
// options back; a run of a changed stage is refused.
#include "ScreenFixture.h"

#include "platform/Files.h"

#include <QMenu>

namespace rotavex::testing {
namespace {

constexpr int Patience = 30'000;

class ScreenWatch : public ScreenFixture {
protected:
    // Stage 1 clears itself: the arm of 30 turning in place reaches the goal in its fourth frame.
    // Stage 2 has no goal.
    std::string WriteSet()
    {
        auto first = BlankMap(29, 33);
        first[14][15] = '8';
        first[12][17] = '9';
        auto second = BlankMap(29, 33);
        second[14][15] = '8';
        Dir.Write("first.map", JoinMap(first));
        Dir.Write("second.map", JoinMap(second));
        const auto stage = [](const char* map) {
            return Stage({{"FileName", map}, {"BlockSize", "Large"}, {"HighScore", "0"}});
        };
        return Dir.Write("watch.sts",
                         StageSetText({stage("first.map"), stage("second.map")}, "Watch"));
    }

    // The game has ended and the window waits for Start.
    bool Ready() { return Action("mnuStart")->isEnabled() && !G().InFrameLoop; }

    void PlayStageOne()
    {
        Action("mnuStart")->trigger();
        ASSERT_TRUE(SpinUntil([this] { return Ready(); }, Patience));
    }

    std::string Bytes(const std::string& name) const { return Dir.Read(name); }
};

TEST_F(ScreenWatch, TheBestRunPlaysThroughTheLoopAndWritesNothing)
{
    Action("mnuKeyboard")->trigger();
    Action("mnuFPS30")->trigger();
    const std::string set = WriteSet();
    LoadSet(set);
    EXPECT_FALSE(Action("mnuWatchBest")->isEnabled());
    EXPECT_FALSE(Action("mnuWatchLast")->isEnabled());
    PlayStageOne();
    EXPECT_EQ(BoxTexts, (std::vector<std::string>{"Congratulations!", "You Got HighScore!!!"}));
    // Stage 2 is loaded now, which has no run.
    EXPECT_EQ(G().Ui.Stage.Text, "2");
    EXPECT_FALSE(Action("mnuWatchBest")->isEnabled());

    LoadSet(set);
    ASSERT_TRUE(Action("mnuWatchBest")->isEnabled());
    ASSERT_TRUE(Action("mnuWatchLast")->isEnabled());
    // The player's own options, which the replay sets aside.
    Action("mnuMouse")->trigger();
    Action("mnuFPS5")->trigger();
    const std::string setBytes = Bytes("watch.sts");
    BoxTexts.clear();
    QString caption;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (G().InFrameLoop && caption.isEmpty()) caption = Screen->windowTitle();
    });
    watcher.start(1);
    Action("mnuWatchBest")->trigger();
    EXPECT_TRUE(G().Replaying);
    EXPECT_TRUE(G().Ui.Menus.mnuKeyboard.Checked);
    EXPECT_FALSE(Action("mnuWatchBest")->isEnabled()); // not while it plays
    ASSERT_TRUE(SpinUntil([this] { return Ready(); }, Patience));

    EXPECT_TRUE(caption.startsWith(QStringLiteral("リプレイ - Rotavex - Watch")))
        << caption.toStdString();
    EXPECT_EQ(Screen->windowTitle(), QStringLiteral("Rotavex - Watch  "));
    // As in play, but no high score: the set is as it was, and the replay is no run of the
    // player's.
    EXPECT_EQ(BoxTexts, std::vector<std::string>{"Congratulations!"});
    EXPECT_EQ(Bytes("watch.sts"), setBytes);
    EXPECT_TRUE(Action("mnuWatchBest")->isEnabled());
    // The stage watched, not the next one, with the player's options.
    EXPECT_EQ(G().Ui.Stage.Text, "1");
    EXPECT_TRUE(G().Ui.Menus.mnuMouse.Checked);
    EXPECT_EQ(G().Play.TargetFps, 5);
}

TEST_F(ScreenWatch, TheLastGamePlaysAtItsOwnDifficultyAndTheChosenOneComesBack)
{
    Action("mnuKeyboard")->trigger();
    Action("mnuFPSNowait")->trigger();
    Action("mnuDifEasy")->trigger();
    LoadSet(WriteSet());
    PlayStageOne();
    ASSERT_EQ(G().Ui.Stage.Text, "2");
    // A game on stage 2, which has no goal, given up after a few frames: a last game, and no
    // best run.
    Action("mnuFPS30")->trigger();
    // The frame loop runs inside one event: it is given up from a timer that fires between its
    // frames.
    QTimer abort;
    QObject::connect(&abort, &QTimer::timeout, [this] {
        if (G().InFrameLoop && G().Ui.RemnantTime.Text != "200" && !G().Play.IsDead)
            Action("mnuGameOver")->trigger();
    });
    abort.start(1);
    Action("mnuStart")->trigger();
    ASSERT_TRUE(SpinUntil([this] { return Ready(); }, Patience));
    ASSERT_EQ(G().Ui.Stage.Text, "2");

    Action("mnuMouse")->trigger();
    Action("mnuDifNormal")->trigger();
    Action("mnuFPS10")->trigger();
    EXPECT_FALSE(Action("mnuWatchBest")->isEnabled()); // none at Normal
    ASSERT_TRUE(Action("mnuWatchLast")->isEnabled());
    BoxTexts.clear();
    bool easyWhileWatching = false;
    std::int32_t fpsWhileWatching = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!G().InFrameLoop || !G().Ui.LinesVisible) return; // the replay's game is on
        easyWhileWatching = G().Ui.Menus.mnuDifEasy.Checked;
        fpsWhileWatching = G().Play.TargetFps;
    });
    watcher.start(1);
    Action("mnuWatchLast")->trigger();
    ASSERT_TRUE(SpinUntil([this] { return Ready(); }, Patience));
    EXPECT_TRUE(easyWhileWatching);
    EXPECT_EQ(fpsWhileWatching, 30);
    EXPECT_EQ(BoxTexts, std::vector<std::string>{"GemeOver!"});
    EXPECT_TRUE(G().Ui.Menus.mnuDifNormal.Checked);
    EXPECT_TRUE(G().Ui.Menus.mnuMouse.Checked);
    EXPECT_EQ(G().Play.TargetFps, 10);
    EXPECT_EQ(G().Ui.RemnantTime.Text, "100"); // the stage's Normal time again
}

TEST_F(ScreenWatch, ARunOfAStageThatHasChangedIsRefusedWithABox)
{
    Action("mnuFPSNowait")->trigger();
    const std::string set = WriteSet();
    LoadSet(set);
    PlayStageOne();
    LoadSet(set);
    auto changed = BlankMap(29, 33);
    changed[14][15] = '8';
    changed[12][18] = '9';
    Dir.Write("first.map", JoinMap(changed));
    BoxTexts.clear();
    Action("mnuWatchBest")->trigger();
    ASSERT_EQ(BoxTexts.size(), 1u);
    EXPECT_EQ(BoxTexts[0],
              "The best run of stage 1 (normal) cannot be watched: stage 1 has changed "
              "since the run was played (its map file, or its FileName, Time, Radius "
              "or BlockSize).");
    EXPECT_FALSE(G().Replaying);
    EXPECT_TRUE(Action("mnuStart")->isEnabled());
}

} // namespace
} // namespace rotavex::testing
