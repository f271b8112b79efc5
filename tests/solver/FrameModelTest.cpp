// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/FrameModel.h"

#include "fakes/StageSets.h"
#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/HeldKeys.h"
#include "solver/FrameSnapshot.h"
#include "solver/HeadlessGame.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace rotavex::testing {
namespace {

// Checks the solver's frame model against the game itself. Each stage is written to a temporary
// set and started in a headless game; a random walk then visits 400 states, and from each one
// every key combination goes through both FrameModel::Step and the game's own frame. The game is
// put back to the walk's state before each combination, and the walk moves on through states the
// model gave.
struct ModelStage {
    std::string Name;
    std::vector<std::string> Map;
    int Time = 0, Radius = 0;
    // The member takes the enum's name, so the type is written with its namespace; before :: only
    // types and namespaces are looked up, so the initializer can use the short form.
    rotavex::Difficulty Difficulty = Difficulty::Normal;
    friend void PrintTo(const ModelStage& stage, std::ostream* out) { *out << stage.Name; }
};

// Items to take, walls to crash into, a goal to reach, arms as short as the floor at ShortestArm
// lets them be, and a time that runs out.
std::vector<ModelStage> ModelStages()
{
    std::vector<ModelStage> stages;
    auto items = BlankMap(29, 33);
    Carve(items, 9, 9, 19, 21, '2');
    // Hollows the block into a frame of items three cells thick. The hollow ends 25 pixels above
    // the pivot, so an arm of 30 reaches into the items without steering.
    Carve(items, 12, 12, 16, 18, ' ');
    Carve(items, 4, 4, 5, 28, '0');
    Carve(items, 22, 10, 23, 12, '9');
    // Set after the carving, which would otherwise overwrite the start cell.
    items[14][15] = '8';
    stages.push_back({"items", items, 300, 30});
    stages.push_back({"items_hard", items, 300, 30, Difficulty::Hard});
    stages.push_back({"short_arm", items, 400, 3});
    stages.push_back({"time_runs_out", items, 6, 40});
    auto small = std::vector<std::string>(58, std::string(66, ' '));
    Carve(small, 20, 20, 40, 45, '2');
    Carve(small, 26, 26, 32, 36, ' ');
    Carve(small, 10, 5, 12, 60, '1');
    Carve(small, 45, 30, 47, 33, '9');
    small[29][30] = '8';
    stages.push_back({"small_cells", small, 300, 15});
    return stages;
}

class FrameModelAgreement : public ::testing::TestWithParam<ModelStage> {};

// From states met on random walks, every change of held keys: the model gives what the game's
// own key handlers and frame give, field by field, and the same outcome.
TEST_P(FrameModelAgreement, EveryKeyChangeGivesTheGamesFrame)
{
    const ModelStage& stage = GetParam();
    TempDir dir;
    const std::string set = WriteOneStageSet(dir, stage.Name, stage.Map, stage.Time, stage.Radius);
    HeadlessGame headless;
    ASSERT_FALSE(headless.Prepare(set, 1, stage.Difficulty));
    Game& game = headless.G();
    Start(game);
    StageItems items(game);
    FrameModel model(game, items);
    const FrameSnapshot start = items.Save(game);

    // The fixed seed makes a failure repeatable, though another standard library may draw other
    // numbers from the distribution.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> anyKeys(0, HeldKeyCombinations - 1);
    FrameSnapshot walk = start;
    int compared = 0, goals = 0, crashes = 0, itemsTaken = 0;
    for (int step = 0; step < 400; ++step) {
        for (int keys = 0; keys < HeldKeyCombinations; ++keys) {
            FrameSnapshot modelled;
            const FrameResult predicted = model.Step(walk, static_cast<HeldKeys>(keys), modelled);
            // The previous combination's frame has moved the game on, so each one starts again
            // from walk.
            items.Restore(game, walk);
            ChangeHeldKeys(game, walk.Held, static_cast<HeldKeys>(keys));
            const FrameResult played = RunLiveFrame(game);
            const std::string where = "step " + std::to_string(step) + ", keys " +
                                      HeldKeysText(static_cast<HeldKeys>(keys));
            // Stops at the first different outcome, as the checks below assume both sides ended
            // the frame alike; those use EXPECT so that one frame shows all its differences.
            ASSERT_EQ(predicted, played) << where;
            ++compared;
            if (played == FrameResult::Goal) {
                ++goals;
                EXPECT_EQ(modelled.Score, WholeNumberOf(game.Ui.Score.Text)) << where;
            } else if (played == FrameResult::Crashed) {
                ++crashes;
            } else {
                const FrameSnapshot saved = items.Save(game);
                EXPECT_TRUE(modelled.SamePosition(saved)) << where;
                EXPECT_EQ(modelled.TimeLeft, saved.TimeLeft) << where;
                EXPECT_EQ(modelled.Score, saved.Score) << where;
                EXPECT_EQ(modelled.ItemCount, saved.ItemCount) << where;
                if (saved.ItemCount > walk.ItemCount) ++itemsTaken;
            }
        }
        // On along a random living frame, or from the start again.
        std::vector<FrameSnapshot> living;
        for (int keys = 0; keys < HeldKeyCombinations; ++keys) {
            FrameSnapshot next;
            if (model.Step(walk, static_cast<HeldKeys>(keys), next) == FrameResult::Alive)
                living.push_back(next);
        }
        // Steps 59, 119 and so on go back to the start, so no walk runs past 60 states. The empty
        // case is tested first, which keeps the remainder from dividing by zero. With 20 living
        // frames a draw of 50 picks index 10.
        walk = living.empty() || step % 60 == 59
                   ? start
                   : living[static_cast<std::size_t>(anyKeys(random)) % living.size()];
    }
    EXPECT_EQ(compared, 400 * HeldKeyCombinations);
    EXPECT_GT(crashes, 0);
    // On Hard the arm passes over items as over free space.
    EXPECT_EQ(itemsTaken > 0, stage.Difficulty != Difficulty::Hard);
    // Only recorded, not required: a random walk need not come within a frame of the goal.
    RecordProperty("goals", goals);
}

// The stage names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Stages, FrameModelAgreement, ::testing::ValuesIn(ModelStages()),
                         [](const auto& param) { return param.param.Name; });

} // namespace
} // namespace rotavex::testing
