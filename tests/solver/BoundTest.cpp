// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/ScoreBound.h"

#include "fakes/StageSets.h"
#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/HeldKeys.h"
#include "game/Rules.h"
#include "solver/FrameModel.h"
#include "solver/FrameSnapshot.h"
#include "solver/HeadlessGame.h"
#include "solver/OpenReach.h"
#include "solver/StageSearch.h"
#include "support/Convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rotavex::testing {
namespace {

// The start cell at row 14, column 15 puts the pivot at (259, 145).
constexpr int StartRow = 14, StartColumn = 15;

// Every plan from a state, tried one by one on the frame model (the time lets none last long on
// the stages below): no bound cuts any, and no two states are merged unless they are the same
// in every field, the time included. Gives, for each state met, the best goal score of the plans
// on from it and the least time they spend before the goal frame.
class EveryPlan {
public:
    EveryPlan(FrameModel& model, std::vector<HeldKeys> choices)
        : m_model(model), m_choices(std::move(choices))
    {}

    struct Best {
        std::int64_t Score = 0;
        std::int64_t Cost = 0; // the least time any plan spends before its goal frame
    };
    std::optional<Best> From(const FrameSnapshot& s)
    {
        const StateKey key = KeyOf(s);
        if (const auto known = m_known.find(key); known != m_known.end()) return known->second.Most;
        std::optional<Best> best;
        for (const HeldKeys keys : m_choices) {
            FrameSnapshot next;
            const FrameResult result = m_model.Step(s, keys, next);
            std::optional<Best> through;
            if (result == FrameResult::Goal) {
                through = Best{next.Score, 0};
            } else if (result == FrameResult::Alive) {
                through = From(next);
                if (through) {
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
        m_known.emplace(key, Known{s, best});
        return best;
    }

    // Every state met but the start, with what the plans on from it can do.
    template <class Visit>
    void ForEachState(const FrameSnapshot& start, Visit visit) const
    {
        const StateKey startKey = KeyOf(start);
        for (const auto& [key, known] : m_known) {
            if (!(key == startKey)) visit(known.State, known.Most);
        }
    }
    std::size_t States() const { return m_known.size(); }

private:
    using StateKey = std::array<std::int64_t, 10>;
    struct KeyHash {
        std::size_t operator()(const StateKey& key) const
        {
            std::uint64_t hash = 1469598103934665603ull;
            for (const std::int64_t field : key)
                hash = (hash ^ static_cast<std::uint64_t>(field)) * 1099511628211ull;
            return static_cast<std::size_t>(hash);
        }
    };
    struct Known {
        FrameSnapshot State;
        std::optional<EveryPlan::Best> Most;
    };
    static StateKey KeyOf(const FrameSnapshot& s)
    {
        return {std::bit_cast<std::uint32_t>(s.ArmAngle),
                s.ArmRadius,
                s.SlowFrames,
                s.TipX,
                s.TipY,
                s.PivotX,
                s.PivotY,
                s.ItemSet,
                s.Held,
                s.TimeLeft};
    }

    FrameModel& m_model;
    std::vector<HeldKeys> m_choices;
    std::unordered_map<StateKey, Known, KeyHash> m_known;
};

struct TinyStage {
    std::string Name;
    std::vector<std::string> Map;
    int Time = 0, Radius = 0;
    rotavex::Difficulty Difficulty = Difficulty::Normal;
    std::vector<HeldKeys> Choices; // empty: all 64
    friend void PrintTo(const TinyStage& stage, std::ostream* out) { *out << stage.Name; }
};

std::vector<std::string> WithStart(std::vector<std::string> map)
{
    map[StartRow][StartColumn] = '8';
    return map;
}

// The arrows alone, one at a time: the arm keeps its length and the pivot keeps to a grid, so
// that plans long enough for items and their slow turns can all be tried.
const std::vector<HeldKeys> ArrowsAlone = {0, HeldUp, HeldDown, HeldLeft, HeldRight};

// Stages whose time lets every plan end within a few frames: with all 64 combinations of keys a
// time of 3 to 6; with the arrows alone, 5 and the items taken on the way. An arm of 30 puts
// the tip near (288, 140) after the first frame.
std::vector<TinyStage> TinyStages()
{
    std::vector<TinyStage> stages;
    {
        auto map = WithStart(BlankMap(29, 33));
        Carve(map, 11, 19, 12, 20, '9');
        stages.push_back({"open", map, 3, 30, Difficulty::Normal, {}});
        stages.push_back({"open_longer", map, 6, 30, Difficulty::Normal, {}});
    }
    {
        // A wall one cell thick in the way: a fast tip jumps it.
        auto map = WithStart(BlankMap(29, 33));
        Carve(map, 6, 20, 20, 20, '0');
        Carve(map, 12, 21, 13, 22, '9');
        stages.push_back({"thin_wall", map, 3, 30, Difficulty::Normal, {}});
        stages.push_back({"thin_wall_longer", map, 5, 30, Difficulty::Normal, {}});
    }
    {
        // Walls round the start: most plans crash, the goal lies in a gap above.
        auto map = WithStart(BlankMap(29, 33));
        Carve(map, 15, 12, 16, 22, '0');
        Carve(map, 10, 22, 16, 22, '0');
        Carve(map, 10, 17, 10, 20, '9');
        stages.push_back({"walled", map, 3, 30, Difficulty::Normal, {}});
    }
    {
        auto map = WithStart(BlankMap(29, 33));
        Carve(map, 12, 30, 14, 31, '9');
        stages.push_back({"out_of_reach", map, 3, 30, Difficulty::Normal, {}});
    }
    {
        // On Hard items are free space and give nothing.
        auto map = WithStart(BlankMap(29, 33));
        Carve(map, 12, 17, 14, 19, '2');
        Carve(map, 11, 19, 12, 20, '9');
        stages.push_back({"hard_items", map, 3, 30, Difficulty::Hard, {}});
        stages.push_back({"hard_items_longer", map, 6, 30, Difficulty::Hard, {}});
    }
    {
        auto map = std::vector<std::string>(58, std::string(66, ' '));
        map[29][30] = '8';
        Carve(map, 22, 36, 24, 38, '9');
        stages.push_back({"small_cells", map, 3, 30, Difficulty::Normal, {}});
        stages.push_back({"small_cells_longer", map, 5, 30, Difficulty::Normal, {}});
    }
    {
        // A room too small for the arm of 40 to turn in: it must shrink, and frames cost more.
        auto map = WallMap();
        Carve(map, 11, 12, 17, 19);
        map[14][15] = '8';
        Carve(map, 11, 19, 12, 19, '9');
        stages.push_back({"short_arm_room", map, 6, 40, Difficulty::Normal, {}});
    }
    {
        // Two items in a room, the goal in its corner: the plans that take them turn slowly for
        // the rest of their way, and the ones that take both score the most.
        auto map = WallMap();
        Carve(map, 11, 12, 17, 19);
        map[14][13] = '8';
        map[13][17] = '2';
        map[16][14] = '2';
        map[11][19] = '9';
        stages.push_back({"room_items", map, 5, 20, Difficulty::Normal, ArrowsAlone});
        // An item beside the goal: from the frame before it, the bound for taking it is exact.
        map[12][19] = '2';
        map[12][18] = '2';
        stages.push_back({"items_by_goal", map, 4, 20, Difficulty::Normal, ArrowsAlone});
    }
    {
        // An item beside the way to the goal in a corridor, a goal too far without it.
        auto map = WallMap();
        Carve(map, 13, 4, 15, 30);
        map[14][5] = '8';
        map[13][9] = '2';
        Carve(map, 13, 30, 15, 30, '9');
        stages.push_back({"corridor_item", map, 5, 20, Difficulty::Normal, ArrowsAlone});
    }
    return stages;
}

class TinyStageSearch : public ::testing::TestWithParam<TinyStage> {};

// Every state a plan passes: its bound is at least the best score of the plans through it (also
// when asked whether it can beat one point less, the way the search asks), and its least cost to
// the goal at most theirs. Then the search, bounds and all, finds that best score and calls
// itself complete.
TEST_P(TinyStageSearch, BestScoreIsThatOfEveryPlanTriedAndTheBoundsHoldOnTheWay)
{
    const TinyStage& stage = GetParam();
    TempDir dir;
    const std::string set = WriteOneStageSet(dir, stage.Name, stage.Map, stage.Time, stage.Radius);

    HeadlessGame headless;
    ASSERT_FALSE(headless.Prepare(set, 1, stage.Difficulty));
    Game& game = headless.G();
    Start(game);
    StageItems items(game);
    FrameModel model(game, items);
    const ScoreBound bound(game, items, stage.Difficulty == Difficulty::Hard);
    std::vector<HeldKeys> choices = stage.Choices;
    if (choices.empty()) {
        for (int keys = 0; keys < HeldKeyCombinations; ++keys)
            choices.push_back(static_cast<HeldKeys>(keys));
    }
    EveryPlan all(model, choices);
    const FrameSnapshot start = items.Save(game);
    const auto best = all.From(start);

    int checked = 0, failures = 0;
    all.ForEachState(start, [&](const FrameSnapshot& s,
                                const std::optional<EveryPlan::Best>& most) {
        if (!most || failures > 10) return;
        ++checked;
        const std::string where = "tip (" + std::to_string(s.TipX) + ", " + std::to_string(s.TipY) +
                                  "), length " + std::to_string(s.ArmRadius) + ", time " +
                                  std::to_string(s.TimeLeft) + ", items " +
                                  std::to_string(s.ItemCount);
        const auto full = bound.BestPossible(s);
        const auto quick = bound.BestPossible(s, most->Score - 1);
        const std::int64_t cost = bound.CostToGoal(s);
        if (!full || full->Score < most->Score || !quick || quick->Score < most->Score ||
            cost > most->Cost) {
            ++failures;
            ADD_FAILURE() << where << ": bound " << (full ? full->Score : -1) << ", asked to beat "
                          << most->Score - 1 << " " << (quick ? quick->Score : -1)
                          << ", least cost " << cost << "; a plan scores " << most->Score
                          << ", one costs " << most->Cost;
        }
    });

    SearchLimits limits;
    limits.MaxStates = 1'000'000;
    limits.Choices = stage.Choices;
    const StageVerdict verdict = SolveStage(set, 1, stage.Difficulty, limits);
    EXPECT_TRUE(verdict.Exhausted) << verdict.States << " states";
    if (best) {
        EXPECT_GT(checked, 0);
        EXPECT_EQ(verdict.Verdict, Verdict::Clearable) << verdict.Problem;
        ASSERT_TRUE(verdict.BestPlan);
        EXPECT_EQ(verdict.BestPlan->Score, best->Score) << all.States() << " states tried";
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
    friend void PrintTo(const PlannedStage& stage, std::ostream* out) { *out << stage.Name; }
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
    friend void PrintTo(const WholeNumberCase& number, std::ostream* out)
    {
        *out << '"' << number.Text << '"';
    }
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
