// SPDX-License-Identifier: GPL-3.0-or-later
// The store of runs: the better of two runs is kept, a damaged or stale one is replaced, and
// nothing outside its folder is ever written.
#include "RunsFixture.h"

#include "game/Commands.h"
#include "game/HeadlessReplay.h"
#include "game/PlayerInput.h"
#include "support/TextHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace rotavex::testing {
namespace {

// Checks which recorded games a RunStore keeps on disk, and when a kept run no longer fits its
// stage. The store tests pass made-up plans to Keep and read them back with Best and Last, so no
// game is played and no stage set has to exist. The final test plays a real game, then alters the
// stage set, the map or the run and looks at what RunMismatch says. Each test works in a temporary
// folder of its own.
Plan MadeRun(RunEnd end, std::int64_t score, const std::string& hash = "0123456789abcdef")
{
    Plan run;
    run.SetFileName = "runs.sts";
    run.Stage = 2;
    run.Difficulty = Difficulty::Hard;
    run.Score = score;
    // One frame here and one in the record below: the two lists run side by side and are kept at
    // the same length.
    run.Frames = {0};
    // The reference points into run itself, so what is set through it is part of the returned
    // plan.
    RunRecord& record = run.Run.emplace();
    record.StageHash = hash;
    record.End = end;
    record.Frames = {{}};
    return run;
}

// The made-up runs of these tests are on no stage: each counts as playing as it says.
std::optional<std::string> AnyRunPlays(const std::string&, const Plan&)
{
    return std::nullopt;
}

struct Store : ::testing::Test {
    TempDir Dir;
    RunStore Runs{Dir.Path() + "runs", AnyRunPlays};
    std::string SetPath = Dir.Path() + "sets/runs.sts";
    std::string Problem;

    // Stage 2 and Hard are what MadeRun fills in; these have to change together.
    std::optional<Plan> Best() { return Runs.Best(SetPath, 2, Difficulty::Hard, Problem); }
    std::optional<Plan> Last() { return Runs.Last(SetPath, 2, Problem); }
};

TEST_F(Store, KeepsTheBetterOfTwoRunsAndTheLastGame)
{
    const struct {
        const char* Name;
        Plan First, Second;
        bool SecondIsBest;
    } cases[] = {
        {"higher score", MadeRun(RunEnd::Goal, 100), MadeRun(RunEnd::Goal, 120), true},
        {"lower score", MadeRun(RunEnd::Goal, 120), MadeRun(RunEnd::Goal, 100), false},
        {"the same score: the first stays", MadeRun(RunEnd::Goal, 100), MadeRun(RunEnd::Goal, 100),
         false},
        {"a clear beats a game over", MadeRun(RunEnd::Crash, 300), MadeRun(RunEnd::Goal, 10), true},
        {"a game over never beats a clear", MadeRun(RunEnd::Goal, 10), MadeRun(RunEnd::Abort, 300),
         false},
        {"game overs by score", MadeRun(RunEnd::Abort, 50), MadeRun(RunEnd::Crash, 60), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Dir.Path() + "runs");
        RunStore runs(Dir.Path() + "runs", AnyRunPlays);
        EXPECT_EQ(runs.Keep(SetPath, c.First), std::nullopt);
        EXPECT_EQ(runs.Keep(SetPath, c.Second), std::nullopt);
        EXPECT_EQ(runs.Best(SetPath, 2, Difficulty::Hard, Problem),
                  c.SecondIsBest ? c.Second : c.First);
        EXPECT_EQ(runs.Last(SetPath, 2, Problem), c.Second);
        // Another difficulty of the stage has a best run of its own.
        EXPECT_FALSE(runs.HasBest(SetPath, 2, Difficulty::Normal));
    }
}

TEST_F(Store, ADamagedBestRunIsReplacedWithAMessage)
{
    ASSERT_EQ(Runs.Keep(SetPath, MadeRun(RunEnd::Goal, 500)), std::nullopt);
    const std::string bestPath = Runs.BestPath(SetPath, 2, Difficulty::Hard);
    std::ofstream(bestPath, std::ios::trunc) << "rotavex-plan 2\nframes: many\n";

    // A crash with 3 points would lose to the clear with 500 if that one could still be read.
    const Plan worse = MadeRun(RunEnd::Crash, 3);
    const std::optional<std::string> told = Runs.Keep(SetPath, worse);
    ASSERT_TRUE(told);
    EXPECT_NE(told->find("The best run of stage 2 (hard) kept in \"" + bestPath +
                         "\" is damaged: line 2: bad frames \"many\". This game is kept in its "
                         "place."),
              std::string::npos)
        << *told;
    EXPECT_EQ(Best(), worse);
    EXPECT_EQ(Last(), worse);
}

TEST_F(Store, ABestRunOfAStageThatHasChangedGivesWayToAnyRunOfItNow)
{
    // The hash differs from MadeRun's default, so this clear counts as played on another state of
    // the stage. That is why a crash with 3 points replaces it, and without a message, unlike a
    // damaged run.
    ASSERT_EQ(Runs.Keep(SetPath, MadeRun(RunEnd::Goal, 500, "00000000000000ff")), std::nullopt);
    const Plan now = MadeRun(RunEnd::Crash, 3);
    EXPECT_EQ(Runs.Keep(SetPath, now), std::nullopt);
    EXPECT_EQ(Best(), now);
}

TEST_F(Store, AFolderThatCannotBeWrittenIsToldOnceAndLosesNothing)
{
    // A plain file under the folder's name stops the folder from being made, whatever rights the
    // user has.
    Dir.Write("runs", "a file where the folder should be");
    const std::optional<std::string> first = Runs.Keep(SetPath, MadeRun(RunEnd::Goal, 5));
    ASSERT_TRUE(first);
    EXPECT_NE(first->find("The run of this game could not be kept in \"" + Dir.Path() + "runs/"),
              std::string::npos)
        << *first;
    // The second failure is silent, so nullopt from Keep means there is nothing to tell, not that
    // the run was kept.
    EXPECT_EQ(Runs.Keep(SetPath, MadeRun(RunEnd::Goal, 6)), std::nullopt);
    EXPECT_EQ(Dir.Read("runs"), "a file where the folder should be");
    EXPECT_FALSE(Best());
    EXPECT_FALSE(Runs.HasLast(SetPath, 2));
}

TEST_F(Store, SetsOfOneNameKeepTheirRunsApartAndNoNameLeavesTheFolder)
{
    const std::string other = Dir.Path() + "elsewhere/runs.sts";
    // This path climbs out of the temporary folder and has a space and letters outside ASCII, none
    // of which may reach the name of the run's folder.
    const std::string strange = Dir.Path() + "sets/../../x y/ステージ.sts";
    ASSERT_EQ(Runs.Keep(SetPath, MadeRun(RunEnd::Goal, 5)), std::nullopt);
    ASSERT_EQ(Runs.Keep(other, MadeRun(RunEnd::Goal, 6)), std::nullopt);
    ASSERT_EQ(Runs.Keep(strange, MadeRun(RunEnd::Goal, 7)), std::nullopt);
    // The three scores differ, so each one shows which set's run came back.
    EXPECT_EQ(Best()->Score, 5);
    EXPECT_EQ(Runs.Best(other, 2, Difficulty::Hard, Problem)->Score, 6);
    EXPECT_EQ(Runs.Best(strange, 2, Difficulty::Hard, Problem)->Score, 7);

    const std::vector<std::string> folders = FolderEntries(Dir.Path() + "runs");
    ASSERT_EQ(folders.size(), 3u);
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        // The set's name in safe letters, "-" and the hash's 16 digits.
        ASSERT_GT(folder.size(), 17u);
        // With four letters for the name, the folder's name has 21 characters and the dash is at
        // index 21 - 17 = 4.
        EXPECT_EQ(folder[folder.size() - 17], '-');
        EXPECT_EQ(folder.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-"),
                  std::string::npos);
        // The full listing also shows that writing a run leaves no other file behind.
        EXPECT_EQ(FolderEntries(Dir.Path() + "runs/" + folder),
                  (std::vector<std::string>{"stage2-hard-best.run", "stage2-last.run"}));
    }
    // Neither "sets" nor "elsewhere" has been created: keeping a run does not touch the place its
    // set is said to be in.
    EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"runs"});
}

TEST_F(Store, TwoGamesEndingTogetherKeepTheBetterRun)
{
    // Two windows on one set, each with a store of its own, as two processes have.
    const Plan clear = MadeRun(RunEnd::Goal, 10);
    const Plan abort = MadeRun(RunEnd::Abort, 300);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(Dir.Path() + "runs");
        RunStore first(Dir.Path() + "runs", AnyRunPlays), second(Dir.Path() + "runs", AnyRunPlays);
        std::thread clearing([&] { first.Keep(SetPath, clear); });
        std::thread aborting([&] { second.Keep(SetPath, abort); });
        clearing.join();
        aborting.join();
        ASSERT_EQ(Best(), clear);
    }
}

TEST_F(Store, ALinkInTheStoreIsNeverWrittenThrough)
{
    const std::string setText = "[StageSet]\r\nStages=1\r\n";
    const std::string setFile = Dir.Write("sets/runs.sts", setText);
    const std::string other = Dir.Write("notes.txt", "the player's notes");
    for (const bool best : {true, false}) {
        for (const std::string& target : {setFile, other}) {
            SCOPED_TRACE(target + (best ? " as the best run" : " as the last game"));
            std::filesystem::remove_all(Dir.Path() + "runs");
            RunStore runs(Dir.Path() + "runs", AnyRunPlays);
            const std::string link =
                best ? runs.BestPath(SetPath, 2, Difficulty::Hard) : runs.LastPath(SetPath, 2);
            std::filesystem::create_directories(GetDir(link));
            std::filesystem::create_symlink(target, link);

            const std::optional<std::string> told = runs.Keep(SetPath, MadeRun(RunEnd::Goal, 5));
            ASSERT_TRUE(told);
            EXPECT_NE(told->find("could not be kept in"), std::string::npos) << *told;
            EXPECT_NE(told->find("the file is a symbolic link"), std::string::npos) << *told;
            EXPECT_TRUE(std::filesystem::is_symlink(link));
            EXPECT_EQ(Dir.Read("sets/runs.sts"), setText);
            EXPECT_EQ(Dir.Read("notes.txt"), "the player's notes");
        }
    }
}

// A best run's file that claims more than its replay gives stands in no real game's way.
TEST(ForgedRuns, ABestRunThatDoesNotPlayAsItSaysGivesWayWithAMessage)
{
    RunsSession session;
    const std::string setPath = WriteRunsSet(session.Dir);
    ChooseKeyboard(session.G);
    ASSERT_TRUE(LoadStageSet(session.G, setPath));
    const std::vector<Step> climb = {{0, [](Game& game, FakeCursor&) { OnKeyDown(game, KeyUp); }},
                                     {5, [](Game& game, FakeCursor&) { OnKeyUp(game, KeyUp); }}};
    session.Play(climb);
    std::string problem;
    std::optional<Plan> best = session.Store.Best(setPath, 1, Difficulty::Normal, problem);
    ASSERT_TRUE(best) << problem;
    const std::string bestPath = session.Store.BestPath(setPath, 1, Difficulty::Normal);
    Plan forged = *best;
    forged.Score = 999999;
    forged.Run->End = RunEnd::Goal;
    ASSERT_TRUE(WritePlanFile(bestPath, forged, problem)) << problem;

    session.Messages.Texts.clear();
    ASSERT_TRUE(LoadStageSet(session.G, setPath));
    session.Play(climb);
    const std::optional<Plan> now = session.Store.Best(setPath, 1, Difficulty::Normal, problem);
    ASSERT_TRUE(now) << problem;
    EXPECT_EQ(now->Score, best->Score);
    EXPECT_EQ(now->Run->End, best->Run->End);
    const auto told = std::find_if(
        session.Messages.Texts.begin(), session.Messages.Texts.end(), [](const std::string& text) {
            return text.find("does not play as it says") != std::string::npos;
        });
    ASSERT_NE(told, session.Messages.Texts.end());
    EXPECT_NE(told->find("The best run of stage 1 (normal) kept in \"" + bestPath + "\""),
              std::string::npos)
        << *told;
    EXPECT_NE(told->find("This game is kept in its place."), std::string::npos) << *told;
}

// A run is refused once its stage is no longer the one it was played on.
TEST(StaleRuns, ARunOfAChangedStageOrOneThatPlaysOtherwiseIsRefused)
{
    RunsSession session;
    const std::string setPath = WriteRunsSet(session.Dir);
    ChooseKeyboard(session.G);
    ASSERT_TRUE(LoadStageSet(session.G, setPath));
    session.Play({{0, [](Game& game, FakeCursor&) { OnKeyDown(game, KeyUp); }},
                  {5, [](Game& game, FakeCursor&) { OnKeyUp(game, KeyUp); }}});
    std::string problem;
    const std::optional<Plan> run = session.Store.Last(setPath, 1, problem);
    ASSERT_TRUE(run) << problem;
    const std::string set = session.Dir.Read("runs.sts");
    const std::string map = session.Dir.Read("ring.map");
    // The run fits while nothing is altered, so a mismatch further down comes from the case's own
    // change.
    ASSERT_EQ(RunMismatch(setPath, *run), std::nullopt);

    Plan longer = *run;
    // The empty frame goes in front of both lists, which must stay equally long. Each recorded
    // input then acts one frame later, and the game has not ended when the recorded frames run
    // out.
    longer.Frames.insert(longer.Frames.begin(), 0);
    longer.Run->Frames.insert(longer.Run->Frames.begin(), RecordedFrame{});
    Plan otherScore = *run;
    // The run plays exactly as before; only the score it claims is one too high.
    otherScore.Score += 1;
    // Changes the first match only. If the text is not found, replace throws, so a case cannot
    // pass by with its files unaltered.
    const auto replace = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const struct {
        const char* Name;
        std::string Set, Map;
        Plan Run;
        const char* Problem; // empty: the run still fits
    } cases[] = {
        {"a wall drawn into the map", set, replace(map, "  ", "00"), *run,
         "stage 1 has changed since the run was played"},
        {"another time", replace(set, "Time=300", "Time=301"), map, *run, "has changed since"},
        {"another arm", replace(set, "Radius=40", "Radius=45"), map, *run, "has changed since"},
        {"a new name and high score only", replace(set, "StageName=Ring", "StageName=Rung"), map,
         *run, ""},
        {"a frame more than it was played with", set, map, longer,
         "as recorded, but now is still going after its"},
        {"another score", set, map, otherScore, "as recorded, but now reaches the goal in frame"},
        {"a stage the set no longer has", replace(set, "[Stage1]", "[Stage9]"), map, *run,
         "stage 1 cannot be played: the stage set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both files are written for every case, so that one case's change does not carry over
        // into the next.
        session.Dir.Write("runs.sts", c.Set);
        session.Dir.Write("ring.map", c.Map);
        const std::optional<std::string> mismatch = RunMismatch(setPath, c.Run);
        if (std::string(c.Problem).empty()) {
            EXPECT_EQ(mismatch, std::nullopt);
        } else {
            ASSERT_TRUE(mismatch);
            // Only a part of the message is compared, as the rest of its wording is not under test
            // here.
            EXPECT_NE(mismatch->find(c.Problem), std::string::npos) << *mismatch;
        }
    }
}

} // namespace
} // namespace rotavex::testing
