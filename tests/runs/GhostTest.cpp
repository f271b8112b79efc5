// SPDX-License-Identifier: GPL-3.0-or-later
// The ghost follows the best run of the stage frame by frame from Start, stays a moment where
// that run ended and fades; there is none without a run that fits the stage, when it is off, or
// during a replay.
#include "RunsFixture.h"

#include "game/Commands.h"
#include "game/HeadlessReplay.h"
#include "game/PlayerInput.h"
#include "game/StageLoading.h"
#include "runs/Ghost.h"

#include <gtest/gtest.h>

namespace rotavex::testing {
namespace {

// Notes the ghost's arm after every frame, once the ghost has counted it.
struct GhostWatch final : FrameObserver {
    explicit GhostWatch(const Ghost& ghost) : Watched(ghost) {}
    void AfterFrame(Game&, FrameResult) override { Arms.push_back(Watched.Arm()); }
    const Ghost& Watched;
    std::vector<std::optional<GhostArm>> Arms;
};

const Step AbortAt(int frame)
{
    return {frame, [](Game& game, FakeCursor&) { Abort(game); }};
}

struct GhostRace : ::testing::Test {
    GhostRace()
    {
        Attach(Session.G, TheGhost);
        Attach(Session.G, Watch);
        ChooseKeyboard(Session.G);
        ChooseFrameRate(Session.G, 10);
    }

    // Clears stage 1 steering up for five frames: the best run; stage 2 is loaded then.
    Plan RecordBestRun()
    {
        EXPECT_TRUE(LoadStageSet(Session.G, SetPath));
        Session.Play({{0, [](Game& game, FakeCursor&) { OnKeyDown(game, KeyUp); }},
                      {5, [](Game& game, FakeCursor&) { OnKeyUp(game, KeyUp); }}});
        std::string problem;
        std::optional<Plan> best = Session.Store.Best(SetPath, 1, Difficulty::Normal, problem);
        EXPECT_TRUE(best) << problem;
        EXPECT_TRUE(LoadStage(Session.G, 1));
        return best.value_or(Plan{});
    }

    RunsSession Session;
    std::string SetPath = WriteRunsSet(Session.Dir);
    Ghost TheGhost{Session.Store};
    GhostWatch Watch{TheGhost};
};

TEST_F(GhostRace, FollowsTheBestRunFrameByFrameThenStaysAndFades)
{
    const Plan best = RecordBestRun();
    ReplayOutcome outcome;
    ASSERT_EQ(RunMismatch(SetPath, best, &outcome), std::nullopt);
    const std::size_t runFrames = outcome.Arms.size();
    ASSERT_GE(runFrames, 5u);

    TheGhost.SetOn(true);
    // At 10 fps the arm stays 6 frames and fades in 6 more. The player's arm turns in place,
    // which never reaches a goal: the game goes on until it is given up.
    const int hold = 6, fade = 6;
    const int frames = static_cast<int>(runFrames) + hold + fade + 2;
    Watch.Arms.clear();
    Session.Play({AbortAt(frames)});
    ASSERT_GE(Watch.Arms.size(), static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < runFrames; ++i) {
        SCOPED_TRACE(i + 1);
        ASSERT_TRUE(Watch.Arms[i]);
        EXPECT_EQ(*Watch.Arms[i], (GhostArm{outcome.Arms[i], 255}));
    }
    int lastOpacity = 255;
    for (std::size_t i = runFrames; i < runFrames + hold + fade; ++i) {
        SCOPED_TRACE(i + 1);
        if (i < runFrames + hold) {
            ASSERT_TRUE(Watch.Arms[i]);
            EXPECT_EQ(*Watch.Arms[i], (GhostArm{outcome.Arms.back(), 255}));
        } else if (Watch.Arms[i]) {
            EXPECT_EQ(Watch.Arms[i]->Line.X1, outcome.Arms.back().X1);
            EXPECT_LT(Watch.Arms[i]->Opacity, lastOpacity);
            lastOpacity = Watch.Arms[i]->Opacity;
        }
    }
    EXPECT_LT(lastOpacity, 255); // it faded
    EXPECT_FALSE(Watch.Arms[runFrames + hold + fade]);
    // Once the game has ended there is no ghost.
    EXPECT_FALSE(TheGhost.Arm());
}

TEST_F(GhostRace, TurnedOnDuringAGameItJoinsInStep)
{
    const Plan best = RecordBestRun();
    ReplayOutcome outcome;
    ASSERT_EQ(RunMismatch(SetPath, best, &outcome), std::nullopt);
    Watch.Arms.clear();
    Session.Play({{2, [this](Game&, FakeCursor&) { TheGhost.SetOn(true); }}, AbortAt(6)});
    EXPECT_FALSE(Watch.Arms[1]);
    ASSERT_TRUE(Watch.Arms[2]);
    EXPECT_EQ(Watch.Arms[2]->Line.X1, outcome.Arms[2].X1);
    EXPECT_EQ(Watch.Arms[2]->Line.Y1, outcome.Arms[2].Y1);
}

TEST_F(GhostRace, NoGhostWithoutARunThatFitsWhenOffOrInAReplay)
{
    ASSERT_TRUE(LoadStageSet(Session.G, SetPath));
    TheGhost.SetOn(true);
    Session.Play({AbortAt(3)});
    EXPECT_EQ(Watch.Arms, (std::vector<std::optional<GhostArm>>(Watch.Arms.size())))
        << "no run kept yet";

    const Plan best = RecordBestRun();
    const auto played = [this](const std::vector<Step>& steps) {
        Watch.Arms.clear();
        Session.Play(steps);
        return std::count_if(Watch.Arms.begin(), Watch.Arms.end(),
                             [](const auto& arm) { return arm.has_value(); });
    };
    EXPECT_GT(played({AbortAt(3)}), 0);
    TheGhost.SetOn(false);
    ASSERT_TRUE(LoadStage(Session.G, 1));
    EXPECT_EQ(played({AbortAt(3)}), 0) << "off";
    TheGhost.SetOn(true);

    Watch.Arms.clear();
    ASSERT_TRUE(LoadStage(Session.G, 1));
    Session.Replay(best);
    EXPECT_EQ(std::count_if(Watch.Arms.begin(), Watch.Arms.end(),
                            [](const auto& arm) { return arm.has_value(); }),
              0)
        << "a replay";

    // The stage changed under the run kept: it is no ghost any more.
    std::string map = Session.Dir.Read("ring.map");
    map[0] = '0';
    Session.Dir.Write("ring.map", map);
    ASSERT_TRUE(LoadStage(Session.G, 1));
    EXPECT_EQ(played({AbortAt(3)}), 0) << "stale";
}

} // namespace
} // namespace rotavex::testing
