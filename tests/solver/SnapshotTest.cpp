// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/FrameSnapshot.h"

#include "fakes/StageSets.h"
#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/HeldKeys.h"
#include "solver/HeadlessGame.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace rotavex::testing {
namespace {

// Plays a headless game frame by frame and checks that restoring a saved snapshot rewinds it
// exactly. The fixture prepares and starts a stage, RunFrames plays a list of keys and records
// each frame, and ExpectSameFrames compares two such runs. A snapshot has to be taken before the
// keys whose effects it is to undo. The last test stands apart and watches the process's current
// directory while a stage is prepared.
struct FrameRecord {
    FrameSnapshot State;
    std::string Time, Score;
    StageGrid Map;
};

// Runs the frames of keys from the game's state, recording what each leaves behind.
std::vector<FrameRecord> RunFrames(Game& game, StageItems& items, const std::vector<HeldKeys>& keys)
{
    std::vector<FrameRecord> records;
    for (const HeldKeys held : keys) {
        // The change starts from the keys the game holds now, so a run need not know which keys an
        // earlier run left down.
        ChangeHeldKeys(game, HeldKeysOf(game), held);
        RunLiveFrame(game);
        records.push_back(
            {items.Save(game), game.Ui.RemnantTime.Text, game.Ui.Score.Text, game.StageMap});
    }
    return records;
}

void ExpectSameFrames(const std::vector<FrameRecord>& a, const std::vector<FrameRecord>& b)
{
    // Ends this helper, not the calling test, before the loop could index past the end of the
    // shorter run.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(a[i].State.SamePosition(b[i].State)) << "frame " << i;
        EXPECT_EQ(a[i].Time, b[i].Time) << "frame " << i;
        EXPECT_EQ(a[i].Score, b[i].Score) << "frame " << i;
        EXPECT_EQ(a[i].State.TimeColour, b[i].State.TimeColour) << "frame " << i;
        EXPECT_EQ(a[i].Map, b[i].Map) << "frame " << i;
    }
}

// A field of items around the start cell: the arm takes one in almost every frame.
struct ItemField : ::testing::Test {
    ItemField()
    {
        auto map = BlankMap(29, 33);
        Carve(map, 8, 8, 20, 22, '2');
        // Has to follow Carve, which would overwrite the start with an item. The carved block
        // spans rows 8 to 20 and columns 8 to 22, so this cell is its centre.
        map[14][15] = '8';
        const std::string set = WriteOneStageSet(Dir, "items", map, 100, 30);
        EXPECT_FALSE(Headless.Prepare(set, 1, Difficulty::Normal));
        Start(Headless.G());
    }
    // Declared before the game, so the directory is destroyed after it.
    TempDir Dir;
    HeadlessGame Headless;
};

const std::vector<HeldKeys> Lead = {0, HeldLeft, HeldLeft | HeldUp};
const std::vector<HeldKeys> Script = {
    HeldGrow,          HeldGrow | HeldLeft,   0,        HeldShrink, HeldRight, HeldDown | HeldRight,
    HeldUp | HeldDown, HeldGrow | HeldShrink, HeldLeft, 0};

TEST_F(ItemField, RestoredGameRunsTheSameFramesAsTheOriginal)
{
    Game& game = Headless.G();
    StageItems items(game);
    RunFrames(game, items, Lead);
    const FrameSnapshot saved = items.Save(game);
    const std::int32_t itemsBefore = game.Play.ItemCount;

    const auto first = RunFrames(game, items, Script);
    // Guards against an empty proof: if no item were taken, the restore would have none to put
    // back.
    ASSERT_GT(game.Play.ItemCount, itemsBefore) << "the script should take items";
    items.Restore(game, saved);
    EXPECT_EQ(game.Play.ItemCount, itemsBefore);
    const auto second = RunFrames(game, items, Script);
    ExpectSameFrames(first, second);
}

TEST_F(ItemField, RestoringPutsTakenItemsBackOnTheMap)
{
    Game& game = Headless.G();
    StageItems items(game);
    const FrameSnapshot start = items.Save(game);
    const StageGrid mapAtStart = game.StageMap;
    RunFrames(game, items, Lead);
    RunFrames(game, items, Script);
    ASSERT_NE(game.StageMap, mapAtStart);
    items.Restore(game, start);
    EXPECT_EQ(game.StageMap, mapAtStart);
    // The starting time that the fixture wrote into the stage set.
    EXPECT_EQ(game.Ui.RemnantTime.Text, "100");
    EXPECT_EQ(items.Remaining(start.ItemSet), items.Count());
}

// The editor checks stages on a thread of its own while its window goes on: the headless game
// must never move the process's current directory under it.
TEST(HeadlessGameTest, LoadingAStageLeavesTheProcesssCurrentDirectoryAlone)
{
    TempDir dir;
    auto map = BlankMap(29, 33);
    map[14][15] = '8';
    const std::string set = WriteOneStageSet(dir, "alone", map, 100, 30);
    const auto started = std::filesystem::current_path();
    HeadlessGame headless;
    std::filesystem::current_path(dir.Path()); // as the window's thread might meanwhile

    EXPECT_FALSE(headless.Prepare(set, 1, Difficulty::Normal));
    // The path taken from dir ends in a slash, which current_path() does not report; parent_path()
    // only strips that slash.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.Path()).parent_path());
    // The current directory belongs to the whole process, so later tests would otherwise inherit
    // it.
    std::filesystem::current_path(started);
}

} // namespace
} // namespace rotavex::testing
