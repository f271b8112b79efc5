// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/ScoreBound.h"

#include "fakes/StageSets.h"
#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/HeldKeys.h"
#include "game/Rules.h"
#include "solver/FrameSnapshot.h"
#include "solver/HeadlessGame.h"
#include "solver/OpenReach.h"
#include "solver/StageSearch.h"
#include "support/Convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace rotavex::testing {
namespace {

// The start cell at row 14, column 15 puts the pivot at (259, 145).
constexpr int StartRow = 14, StartColumn = 15;

// Every plan of up to `depth` frames from a state, tried one by one on the real game. Returns
// the best goal score among them; on the way, every state that a plan passes is checked: its
// bound must be at least the best score of the plans through it, and its least cost to the goal
// (the time spent before the goal frame) at most theirs.
class Exhaustive {
public:
    Exhaustive(Game& game, StageItems& items, const ScoreBound& bound)
        : m_game(game), m_items(items), m_bound(bound)
    {}

    struct Best {
        std::int64_t Score = 0;
        std::int64_t Cost = 0; // the least time any plan spends before its goal frame
    };
    std::optional<Best> From(const FrameSnapshot& s, int depth)
    {
        std::optional<Best> best;
        if (depth == 0) return best;
        for (int keys = 0; keys < HeldKeyCombinations; ++keys) {
            m_items.Restore(m_game, s);
            ChangeHeldKeys(m_game, s.Held, static_cast<HeldKeys>(keys));
            const FrameResult result = RunLiveFrame(m_game);
            std::optional<Best> through;
            if (result == FrameResult::Goal) {
                through = Best{WholeNumberOf(m_game.Ui.Score.Text), 0};
            } else if (result == FrameResult::Alive) {
                const FrameSnapshot next = m_items.Save(m_game);
                through = From(next, depth - 1);
                if (through) {
                    Check(next, *through);
                    through->Cost += s.TimeLeft +
                                     std::int64_t{ItemTimeBonus} * (next.ItemCount - s.ItemCount) -
                                     next.TimeLeft;
                }
            }
            if (!through) continue;
            if (!best) best = through;
            best->Score = std::max(best->Score, through->Score);
            best->Cost = std::min(best->Cost, through->Cost);
        }
        return best;
    }

    int StatesChecked = 0;
    std::vector<std::string> Failures;

private:
    void Check(const FrameSnapshot& s, const Best& best)
    {
        ++StatesChecked;
        const auto bound = m_bound.BestPossible(s);
        const std::string where = "tip (" + std::to_string(s.TipX) + ", " + std::to_string(s.TipY) +
                                  "), length " + std::to_string(s.ArmRadius);
        if (!bound || bound->Score < best.Score) {
            Failures.push_back(where + ": bound " +
                               (bound ? std::to_string(bound->Score) : std::string("none")) +
                               ", a plan scores " + std::to_string(best.Score));
        }
        if (m_bound.CostToGoal(s) > best.Cost) {
            Failures.push_back(where + ": a cost of at least " +
                               std::to_string(m_bound.CostToGoal(s)) + ", a plan costs " +
                               std::to_string(best.Cost));
        }
    }

    Game& m_game;
    StageItems& m_items;
    const ScoreBound& m_bound;
};

struct TinyStage {
    std::string Name;
    std::vector<std::string> Map;
    rotavex::Difficulty Difficulty = Difficulty::Normal;
};

std::vector<std::string> WithStart(std::vector<std::string> map)
{
    map[StartRow][StartColumn] = '8';
    return map;
}

// Stages whose time (3) lets every plan end within three frames, so that all 64^3 of them can be
// tried; an arm of 30 puts the tip near (288, 140) after the first frame.
std::vector<TinyStage> TinyStages()
{
    std::vector<TinyStage> stages;
    {
        auto map = WithStart(BlankMap(29, 33));
        Carve(map, 11, 19, 12, 20, '9');
        stages.push_back({"open", map});
    }
    {
        // A wall one cell thick in the way: a fast tip jumps it.
        auto map = WithStart(BlankMap(29, 33));
        Carve(map, 6, 20, 20, 20, '0');
        Carve(map, 12, 21, 13, 22, '9');
        stages.push_back({"thin_wall", map});
    }
    {
        // Walls round the start: most plans crash, the goal lies in a gap above.
        auto map = WithStart(BlankMap(29, 33));
        Carve(map, 15, 12, 16, 22, '0');
        Carve(map, 10, 22, 16, 22, '0');
        Carve(map, 10, 17, 10, 20, '9');
        stages.push_back({"walled", map});
    }
    {
        auto map = WithStart(BlankMap(29, 33));
        Carve(map, 12, 30, 14, 31, '9');
        stages.push_back({"out_of_reach", map});
    }
    {
        // On Hard items are free space and give nothing.
        auto map = WithStart(BlankMap(29, 33));
        Carve(map, 12, 17, 14, 19, '2');
        Carve(map, 11, 19, 12, 20, '9');
        stages.push_back({"hard_items", map, Difficulty::Hard});
    }
    {
        auto map = WithStart(std::vector<std::string>(58, std::string(66, ' ')));
        map[StartRow][StartColumn] = ' ';
        map[29][30] = '8';
        Carve(map, 22, 36, 24, 38, '9');
        stages.push_back({"small_cells", map});
    }
    return stages;
}

class TinyStageSearch : public ::testing::TestWithParam<TinyStage> {};

TEST_P(TinyStageSearch, BestScoreIsThatOfEveryPlanTriedAndTheBoundsHoldOnTheWay)
{
    const TinyStage& stage = GetParam();
    TempDir dir;
    const std::string set = WriteOneStageSet(dir, stage.Name, stage.Map, 3, 30);

    HeadlessGame headless;
    ASSERT_FALSE(headless.Prepare(set, 1, stage.Difficulty));
    Game& game = headless.G();
    Start(game);
    StageItems items(game);
    const ScoreBound bound(game, items, stage.Difficulty == Difficulty::Hard);
    Exhaustive all(game, items, bound);
    const auto best = all.From(items.Save(game), 3);
    for (const std::string& failure : all.Failures)
        ADD_FAILURE() << failure;

    SearchLimits limits;
    limits.MaxStates = 1'000'000;
    const StageVerdict verdict = SolveStage(set, 1, stage.Difficulty, limits);
    EXPECT_TRUE(verdict.Exhausted) << verdict.States << " states";
    if (best) {
        EXPECT_GT(all.StatesChecked, 0);
        EXPECT_EQ(verdict.Verdict, Verdict::Clearable) << verdict.Problem;
        ASSERT_TRUE(verdict.BestPlan);
        EXPECT_EQ(verdict.BestPlan->Score, best->Score);
    } else {
        EXPECT_EQ(verdict.Verdict, Verdict::NotClearable) << verdict.Problem;
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, TinyStageSearch, ::testing::ValuesIn(TinyStages()),
                         [](const auto& param) { return param.param.Name; });

// Plays a plan and checks the bounds at every state it passes: none may promise less than the
// plan's score, or a higher cost to the goal than the plan's.
void ExpectBoundsHoldAlong(const std::string& set, const Plan& plan, Difficulty difficulty)
{
    HeadlessGame headless;
    ASSERT_FALSE(headless.Prepare(set, 1, difficulty));
    Game& game = headless.G();
    Start(game);
    StageItems items(game);
    const ScoreBound bound(game, items, difficulty == Difficulty::Hard);
    std::vector<FrameSnapshot> passed;
    for (std::size_t frame = 0; frame + 1 < plan.Frames.size(); ++frame) {
        ChangeHeldKeys(game, HeldKeysOf(game), plan.Frames[frame]);
        ASSERT_EQ(RunLiveFrame(game), FrameResult::Alive) << "frame " << frame + 1;
        passed.push_back(items.Save(game));
    }
    ASSERT_FALSE(passed.empty());
    // The time the goal frame's score holds, and the items taken by then.
    const FrameSnapshot& last = passed.back();
    for (std::size_t frame = 0; frame < passed.size(); ++frame) {
        const FrameSnapshot& s = passed[frame];
        const auto best = bound.BestPossible(s);
        ASSERT_TRUE(best) << "frame " << frame + 1;
        EXPECT_GE(best->Score, plan.Score) << "frame " << frame + 1;
        const std::int64_t cost = s.TimeLeft +
                                  std::int64_t{ItemTimeBonus} * (last.ItemCount - s.ItemCount) -
                                  last.TimeLeft;
        EXPECT_LE(bound.CostToGoal(s), cost) << "frame " << frame + 1;
    }
}

struct PlannedStage {
    std::string Name;
    std::vector<std::string> Map;
    int Time = 0, Radius = 0;
};

// Stages whose best plans take items or go round walls, where the item and turn bounds bite.
std::vector<PlannedStage> PlannedStages()
{
    std::vector<PlannedStage> stages;
    {
        // Only the items on the way give the time to reach the goal.
        auto map = WallMap();
        Carve(map, 12, 1, 16, 30);
        Carve(map, 12, 31, 16, 31, '9');
        Carve(map, 13, 9, 15, 9, '2');
        map[14][3] = '8';
        stages.push_back({"corridor_items", map, 20, 20});
    }
    {
        // An item off the way to the goal, worth the detour.
        auto map = WithStart(BlankMap(29, 33));
        map[8][15] = '2';
        Carve(map, 17, 12, 19, 14, '9');
        stages.push_back({"detour_item", map, 100, 40});
    }
    {
        // Round a wall, with the arm kept short by a low ceiling.
        auto map = WallMap();
        Carve(map, 10, 3, 18, 29);
        Carve(map, 10, 16, 15, 17, '0');
        Carve(map, 11, 26, 12, 27, '9');
        map[14][6] = '8';
        stages.push_back({"round_a_wall", map, 200, 10});
    }
    return stages;
}

class PlannedStageBound : public ::testing::TestWithParam<PlannedStage> {};

TEST_P(PlannedStageBound, HoldsAlongTheBestPlanFound)
{
    const PlannedStage& stage = GetParam();
    TempDir dir;
    const std::string set = WriteOneStageSet(dir, stage.Name, stage.Map, stage.Time, stage.Radius);
    SearchLimits limits;
    limits.MaxStates = 60'000;
    const StageVerdict verdict = SolveStage(set, 1, Difficulty::Normal, limits);
    ASSERT_TRUE(verdict.BestPlan) << verdict.Problem;
    ExpectBoundsHoldAlong(set, *verdict.BestPlan, Difficulty::Normal);
}

INSTANTIATE_TEST_SUITE_P(Stages, PlannedStageBound, ::testing::ValuesIn(PlannedStages()),
                         [](const auto& param) { return param.param.Name; });

TEST(SolverLimits, TheSameSearchGivesTheSameAnswerEveryTime)
{
    TempDir dir;
    auto map = WithStart(BlankMap(29, 33));
    map[8][15] = '2';
    Carve(map, 17, 12, 19, 14, '9');
    const std::string set = WriteOneStageSet(dir, "again", map, 100, 40);
    SearchLimits limits;
    limits.MaxStates = 40'000; // cut off long before the end
    const StageVerdict first = SolveStage(set, 1, Difficulty::Normal, limits);
    const StageVerdict second = SolveStage(set, 1, Difficulty::Normal, limits);
    ASSERT_TRUE(first.BestPlan);
    ASSERT_TRUE(second.BestPlan);
    EXPECT_FALSE(first.Exhausted);
    EXPECT_EQ(first.BestPlan->Score, second.BestPlan->Score);
    EXPECT_EQ(first.BestPlan->Frames, second.BestPlan->Frames);
    EXPECT_EQ(first.States, second.States);
    EXPECT_EQ(first.FramesRun, second.FramesRun);
}

// The open bound's tables give what following the angles frame by frame gives.
TEST(OpenReachBound, TablesAgreeWithFollowingTheTurnFrameByFrame)
{
    const OpenReach reach;
    const std::vector<PixelRegion> goals = {{300, 40, 329, 69}, {120, 250, 139, 269}};
    PlayState turn;
    turn.ArmAngle = 0;
    int compared = 0;
    for (int frame = 0; frame < 80; ++frame) {
        const auto steady = OpenReach::SteadyTurnOf(turn.ArmAngle, 0);
        ASSERT_TRUE(steady) << "frame " << frame;
        for (const std::int32_t radius : {5, 12, 40, 95}) {
            for (const auto& [x, y] :
                 {std::pair{200, 150}, std::pair{330, 30}, std::pair{110, 280}}) {
                const std::int64_t table =
                    reach.SteadyFramesAtLeast(goals, x, y, *steady, radius, 1, 300);
                const std::int64_t followed = reach.FramesAtLeast(
                    goals, {x, y, x, y}, OpenReach::IndexOf(turn.ArmAngle),
                    TurnSource{nullptr, turn.ArmAngle, 0}, radius, radius, 1, 300);
                EXPECT_EQ(table, followed)
                    << "frame " << frame << ", radius " << radius << ", tip " << x << "," << y;
                ++compared;
            }
        }
        AdvanceAngle(turn);
    }
    EXPECT_EQ(compared, 80 * 4 * 3);
}

struct WholeNumberCase {
    std::string Text;
};

class WholeNumbers : public ::testing::TestWithParam<WholeNumberCase> {};

// The fast reading of the panel's numbers gives what the general conversion gives.
TEST_P(WholeNumbers, ReadAsTheGeneralConversionReadsThem)
{
    const std::string& text = GetParam().Text;
    EXPECT_EQ(WholeNumberOf(text), static_cast<std::int64_t>(TextToDouble(text).value_or(0)))
        << '"' << text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WholeNumbers,
    ::testing::Values(WholeNumberCase{"0"}, WholeNumberCase{"97"}, WholeNumberCase{"-15"},
                      WholeNumberCase{"007"}, WholeNumberCase{"-0"},
                      WholeNumberCase{"123456789012345"}, WholeNumberCase{"1234567890123456789"},
                      WholeNumberCase{"12.7"}, WholeNumberCase{"-3.5"}, WholeNumberCase{"1e3"},
                      WholeNumberCase{" 5"}, WholeNumberCase{"+8"}, WholeNumberCase{""},
                      WholeNumberCase{"-"}, WholeNumberCase{"abc"}, WholeNumberCase{"5x"}));

} // namespace
} // namespace rotavex::testing
