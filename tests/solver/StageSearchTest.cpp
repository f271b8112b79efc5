// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/StageSearch.h"

#include "fakes/StageSets.h"
#include "game/HeadlessReplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace rotavex::testing {
namespace {

// The start cell at row 14, column 15 puts the pivot at (259, 145).
constexpr int StartRow = 14, StartColumn = 15;

// Bounded by states alone, never by time, so that a verdict does not depend on how fast or busy
// the machine is. The largest searches here keep fewer than 80,000 states in a pass: the walled-off
// room searched to the end (about 78,000 over both passes) and the narrow passage (about 61,000).
SearchLimits QuickLimits()
{
    SearchLimits limits;
    limits.MaxSeconds = 1e9; // some 30 years: never reached
    limits.MaxStates = 400'000;
    limits.FirstPlanOnly = true;
    return limits;
}

bool Holds(const Plan& plan, HeldKeys keys)
{
    return std::any_of(plan.Frames.begin(), plan.Frames.end(),
                       [keys](HeldKeys held) { return (held & keys) != 0; });
}

Plan IdlePlan(const std::string& set, int frames)
{
    Plan plan;
    plan.SetFileName = set;
    plan.Frames.assign(static_cast<std::size_t>(frames), 0);
    return plan;
}

struct SolverStage : ::testing::Test {
    TempDir Dir;
};

// With an arm of 30 the tip passes row 12, column 17 in the fourth frame without any key.
TEST_F(SolverStage, ClearableByTurningInPlace)
{
    auto map = BlankMap(29, 33);
    map[StartRow][StartColumn] = '8';
    map[12][17] = '9';
    const std::string set = WriteOneStageSet(Dir, "turn", map, 100, 30);

    const ReplayOutcome idle = ReplayHeadlessly(set, IdlePlan("turn.sts", 4));
    EXPECT_EQ(idle.End, RunEnd::Goal);
    EXPECT_EQ(idle.Frames, 4);
    EXPECT_EQ(idle.Score, 97); // three frames of time; the goal frame takes none

    // A goal in the first frame scores 0, before any time update: the search looks further.
    SearchLimits limits = QuickLimits();
    limits.FirstPlanOnly = false;
    const StageVerdict verdict = SolveStage(set, 1, Difficulty::Normal, limits);
    EXPECT_EQ(verdict.Verdict, Verdict::Clearable) << verdict.Problem;
    ASSERT_TRUE(verdict.BestPlan);
    EXPECT_GE(verdict.BestPlan->Score, 97);
    EXPECT_EQ(verdict.StageName, "turn");
}

// The goal is 13 columns away: turning alone never reaches it.
TEST_F(SolverStage, ClearableOnlyByMoving)
{
    auto map = BlankMap(29, 33);
    map[StartRow][StartColumn] = '8';
    Carve(map, 13, 28, 15, 28, '9');
    const std::string set = WriteOneStageSet(Dir, "move", map, 100, 30);

    EXPECT_NE(ReplayHeadlessly(set, IdlePlan("move.sts", 72)).End, RunEnd::Goal);
    const StageVerdict verdict = SolveStage(set, 1, Difficulty::Normal, QuickLimits());
    EXPECT_EQ(verdict.Verdict, Verdict::Clearable) << verdict.Problem;
    ASSERT_TRUE(verdict.BestPlan);
    EXPECT_TRUE(Holds(*verdict.BestPlan, HeldLeft | HeldRight | HeldUp | HeldDown));
}

// A room of 5 x 5 cells round the start, and the goal 4 cells of wall away to the right. In 8
// frames the arm cannot grow long enough for the tip to jump the wall; with the wall carved
// away the same stage is cleared.
std::vector<std::string> RoomMap(bool wallBetween)
{
    auto map = WallMap();
    Carve(map, 12, 13, 16, 17);
    if (!wallBetween) Carve(map, 12, 18, 16, 21);
    Carve(map, 12, 22, 16, 22, '9');
    map[StartRow][StartColumn] = '8';
    return map;
}

TEST_F(SolverStage, WalledOffGoalIsNotClearableOnceEveryPlanIsTried)
{
    const std::string set = WriteOneStageSet(Dir, "walled", RoomMap(true), 8, 20);
    SearchLimits limits = QuickLimits();
    limits.FirstPlanOnly = false;
    const StageVerdict verdict = SolveStage(set, 1, Difficulty::Normal, limits);
    EXPECT_EQ(verdict.Verdict, Verdict::NotClearable) << verdict.Problem;
    EXPECT_TRUE(verdict.Exhausted);
    EXPECT_FALSE(verdict.BestPlan);

    const std::string open = WriteOneStageSet(Dir, "open", RoomMap(false), 8, 20);
    EXPECT_EQ(SolveStage(open, 1, Difficulty::Normal, QuickLimits()).Verdict, Verdict::Clearable);
}

TEST_F(SolverStage, CutOffSearchSaysUnknownNotNotClearable)
{
    const std::string set = WriteOneStageSet(Dir, "walled", RoomMap(true), 8, 20);
    SearchLimits limits = QuickLimits();
    limits.FirstPlanOnly = false;
    // The bounds prove this stage in a few dozen states: only the start is kept.
    limits.MaxStates = 1;
    const StageVerdict verdict = SolveStage(set, 1, Difficulty::Normal, limits);
    EXPECT_EQ(verdict.Verdict, Verdict::Unknown);
    EXPECT_FALSE(verdict.Exhausted);
}

// Small cells: a room round the start, then a passage two cells (10 pixels) high to the goal.
// An arm of 60 sweeps its tip up to 10.5 pixels up or down a frame where it lies level, more
// than the pivot can follow on average (7 pixels a frame), so the plan shortens the arm.
TEST_F(SolverStage, NarrowPassageIsPassedByShorteningTheArm)
{
    std::vector<std::string> map(58, std::string(66, '0'));
    Carve(map, 18, 1, 40, 24);
    Carve(map, 28, 25, 29, 62);
    Carve(map, 28, 63, 29, 64, '9');
    map[29][8] = '8';
    const std::string set = WriteOneStageSet(Dir, "narrow", map, 400, 60);

    const StageVerdict verdict = SolveStage(set, 1, Difficulty::Normal, QuickLimits());
    EXPECT_EQ(verdict.Verdict, Verdict::Clearable) << verdict.Problem;
    ASSERT_TRUE(verdict.BestPlan);
    EXPECT_TRUE(Holds(*verdict.BestPlan, HeldShrink));
}

// A corridor 28 columns long with 20 frames of time: only the items on the way give the time
// to reach the goal. On Hard, where items do nothing, no plan is found.
TEST_F(SolverStage, ItemsGiveTheTimeNeededForALongWay)
{
    auto map = WallMap();
    Carve(map, 12, 1, 16, 30);
    Carve(map, 12, 31, 16, 31, '9');
    Carve(map, 13, 9, 15, 9, '2');
    map[14][3] = '8';
    const std::string set = WriteOneStageSet(Dir, "items", map, 20, 20);

    const StageVerdict normal = SolveStage(set, 1, Difficulty::Normal, QuickLimits());
    EXPECT_EQ(normal.Verdict, Verdict::Clearable) << normal.Problem;
    ASSERT_TRUE(normal.BestPlan);
    EXPECT_GT(normal.BestPlan->Frames.size(), 20u);

    SearchLimits limits = QuickLimits();
    limits.MaxStates = 100'000;
    EXPECT_NE(SolveStage(set, 1, Difficulty::Hard, limits).Verdict, Verdict::Clearable);
}

TEST_F(SolverStage, ReplayOfAPlanThatMissesTheGoalSaysSo)
{
    auto map = BlankMap(29, 33);
    map[StartRow][StartColumn] = '8';
    map[12][17] = '9';
    const std::string set = WriteOneStageSet(Dir, "turn", map, 100, 30);

    const struct {
        int Frames;
        std::int64_t Score; // claimed
        const char* Problem;
    } cases[] = {
        {3, 97, "but now is still going after its 3 frames"},
        {6, 97, "but now reaches the goal in frame 4 with score 97"},
        {4, 96,
         "reaches the goal in frame 4 with score 96 as recorded, but now reaches the goal "
         "in frame 4 with score 97"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Frames);
        Plan plan = IdlePlan("turn.sts", c.Frames);
        plan.Score = c.Score;
        const auto mismatch = RunMismatch(set, plan);
        ASSERT_TRUE(mismatch);
        EXPECT_NE(mismatch->find(c.Problem), std::string::npos) << *mismatch;
    }
    Plan rightPlan = IdlePlan("turn.sts", 4);
    rightPlan.Score = 97;
    EXPECT_EQ(RunMismatch(set, rightPlan), std::nullopt);
}

TEST_F(SolverStage, SolvingNeverWritesTheHighScore)
{
    auto map = BlankMap(29, 33);
    map[StartRow][StartColumn] = '8';
    map[12][17] = '9';
    const std::string set = WriteOneStageSet(Dir, "turn", map, 100, 30);
    const std::string before = Dir.Read("turn.sts");
    EXPECT_EQ(SolveStage(set, 1, Difficulty::Normal, QuickLimits()).Verdict, Verdict::Clearable);
    EXPECT_EQ(Dir.Read("turn.sts"), before);
}

TEST_F(SolverStage, UnusableStageIsReportedNotSearched)
{
    const std::string set = Dir.Write("bad.sts", "[StageSet]\r\nStages=2\r\n[Stage1]\r\n"
                                                 "FileName=missing.map\r\nTime=10\r\nRadius=5\r\n"
                                                 "BGM=1\r\n");
    const StageVerdict verdict = SolveStage(set, 1, Difficulty::Normal, QuickLimits());
    EXPECT_EQ(verdict.Verdict, Verdict::Unknown);
    EXPECT_NE(verdict.Problem.find("missing.map"), std::string::npos) << verdict.Problem;
}

// An open stage with an item off the way to the goal: its full search keeps far more states than
// a progress report comes after.
std::string DetourStage(const TempDir& dir)
{
    auto map = BlankMap(29, 33);
    map[StartRow][StartColumn] = '8';
    map[8][15] = '2';
    Carve(map, 17, 12, 19, 14, '9');
    return WriteOneStageSet(dir, "detour", map, 100, 40);
}

// Told from the searching thread itself, so that the moment is the same on every machine.
TEST_F(SolverStage, ProgressIsToldAsTheSearchGoesAndCancelEndsItThere)
{
    const std::string set = DetourStage(Dir);
    std::atomic<bool> cancel{false};
    std::vector<SearchProgress> told;
    SearchLimits limits;
    limits.MaxStates = 20'000'000;
    limits.Cancel = &cancel;
    limits.Progress = [&](const SearchProgress& progress) {
        told.push_back(progress);
        if (told.size() == 3) cancel = true;
    };
    const StageVerdict verdict = SolveStage(set, 1, Difficulty::Normal, limits);
    ASSERT_EQ(told.size(), 3u);
    for (std::size_t i = 1; i < told.size(); ++i) {
        EXPECT_GT(told[i].States, told[i - 1].States);
        EXPECT_GE(told[i].Seconds, told[i - 1].Seconds);
        if (told[i - 1].BestScore) {
            EXPECT_GE(told[i].BestScore, told[i - 1].BestScore);
        }
    }
    EXPECT_TRUE(verdict.Cancelled);
    EXPECT_FALSE(verdict.Exhausted);
    EXPECT_GE(verdict.States, told.back().States);
    EXPECT_LT(verdict.States, limits.MaxStates);
    // A plan found before the cancel is reported, checked by its replay, as a partial search's.
    if (verdict.BestPlan) {
        EXPECT_EQ(verdict.Verdict, Verdict::Clearable);
        EXPECT_TRUE(verdict.Problem.empty()) << verdict.Problem;
    } else {
        EXPECT_EQ(verdict.Verdict, Verdict::Unknown);
    }
}

// The way a program runs a search in the background: on a thread of its own, cancelled from
// another once it has begun.
TEST_F(SolverStage, CancelStopsASearchOnAnotherThread)
{
    const std::string set = DetourStage(Dir);
    std::atomic<bool> cancel{false};
    std::mutex lock;
    std::condition_variable told;
    std::int64_t statesTold = 0;
    SearchLimits limits;
    limits.MaxStates = 200'000'000; // hours of searching: only the cancel ends it soon
    limits.Cancel = &cancel;
    limits.Progress = [&](const SearchProgress& progress) {
        const std::lock_guard<std::mutex> hold(lock);
        statesTold = progress.States;
        told.notify_all();
    };
    StageVerdict verdict;
    std::thread search([&] { verdict = SolveStage(set, 1, Difficulty::Normal, limits); });
    bool begun = false;
    {
        std::unique_lock<std::mutex> hold(lock);
        begun = told.wait_for(hold, std::chrono::seconds(60), [&] { return statesTold > 0; });
    }
    cancel = true;
    search.join();
    EXPECT_TRUE(begun);
    EXPECT_TRUE(verdict.Cancelled);
    EXPECT_FALSE(verdict.Exhausted);
    EXPECT_LT(verdict.States, limits.MaxStates);
}

// A search cut off by its states still proves something: no plan scores more than ScoreAtMost,
// which the complete search's best bears out (about 2,100 states). The complete search needs no
// such bound.
TEST_F(SolverStage, PartialSearchBoundsTheBestScoreFromAbove)
{
    const std::string set = WriteOneStageSet(Dir, "room", RoomMap(false), 60, 20);

    SearchLimits complete;
    complete.MaxStates = 2'000'000;
    const StageVerdict best = SolveStage(set, 1, Difficulty::Normal, complete);
    ASSERT_TRUE(best.Exhausted) << best.States << " states";
    ASSERT_TRUE(best.BestPlan) << best.Problem;
    EXPECT_FALSE(best.ScoreAtMost);

    for (const std::int64_t states : {std::int64_t{1}, best.States / 20, best.States / 6}) {
        SearchLimits partial;
        partial.MaxStates = states;
        const StageVerdict cut = SolveStage(set, 1, Difficulty::Normal, partial);
        ASSERT_FALSE(cut.Exhausted) << states << " states";
        ASSERT_TRUE(cut.ScoreAtMost) << states << " states";
        EXPECT_GE(*cut.ScoreAtMost, best.BestPlan->Score) << states << " states";
        if (cut.BestPlan) {
            EXPECT_GE(*cut.ScoreAtMost, cut.BestPlan->Score);
        }
    }
}

} // namespace
} // namespace rotavex::testing
