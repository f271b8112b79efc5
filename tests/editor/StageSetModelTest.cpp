// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/StageSetModel.h"
#include "editor/EditSession.h"

#include "fakes/StageSets.h"
#include "platform/PrivateProfile.h"
#include "stages/SetSave.h"
#include "stages/StageSetFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace rotavex::testing {
namespace {

// Drives stage sets through open, edit, save and reopen in temporary folders, and checks the
// results mostly as exact file bytes. A test's files come from a fixture or from the text
// builders. OpenStageSet turns them into a model or fills in a problem text, and an EditSession
// takes over the model, applies edits with undo and saves. The tests then read the folder back, so
// an edit that disturbs other bytes shows up as a difference. Problems recorded inside an opened
// model are kept apart from a failed open, which yields no model.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Splits at the line feed only, so the carriage return of a CR LF file stays at the end of its
    // line. This is why the expected texts below carry "\r" before the separator and at the end.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of a and b that differ, as "number: a | b", for files of the same line count.
std::vector<std::string> ChangedLines(const std::string& a, const std::string& b)
{
    const std::vector<std::string> before = Lines(a), after = Lines(b);
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
        const std::string x = i < before.size() ? before[i] : "<none>";
        const std::string y = i < after.size() ? after[i] : "<none>";
        if (x == y) continue;
        // Numbers start at 1 as in a text editor, so index 5 is reported as "6: ".
        std::string line = std::to_string(i + 1) + ": ";
        line += x;
        line += " | ";
        line += y;
        changed.push_back(line);
    }
    return changed;
}

// The bundled set copied into a test's folder, where it can be saved.
struct BundledSet : ::testing::Test {
    // The copy must be complete before the snapshot is taken: Before holds the bytes that
    // ChangedFiles later compares against. Files ending in .txt are left behind and so never
    // appear in Files or Before.
    BundledSet()
    {
        for (const auto& entry : std::filesystem::directory_iterator(ROTAVEX_BUNDLED_STAGES)) {
            if (entry.path().extension() == ".txt") continue;
            std::filesystem::copy_file(entry.path(), Dir.Path() + entry.path().filename().string());
        }
        Files = FolderEntries(Dir.Path());
        for (const std::string& name : Files)
            Before[name] = Dir.Read(name);
    }
    // Uses EXPECT, since a fatal ASSERT cannot be used in a function that returns a value. After a
    // failed open the test goes on with an empty model, and the problem text is in the failure
    // message.
    StageSetModel Open()
    {
        std::string problem;
        std::optional<StageSetModel> set = OpenStageSet(Dir.Path() + "rotavex.sts", problem);
        EXPECT_TRUE(set) << problem;
        return set ? std::move(*set) : StageSetModel{};
    }
    // The files whose bytes differ from the bundled ones.
    std::vector<std::string> ChangedFiles() const
    {
        std::vector<std::string> changed;
        // Walks the folder as it is now, so a file that a save has added counts as changed, having
        // no entry in Before.
        for (const std::string& name : FolderEntries(Dir.Path())) {
            const auto before = Before.find(name);
            if (before == Before.end() || before->second != Dir.Read(name)) changed.push_back(name);
        }
        return changed;
    }

    TempDir Dir;
    std::vector<std::string> Files;
    std::map<std::string, std::string> Before;
};

// The set is saved over itself, so writing must reproduce what reading took in. Problems are
// checked at three levels first: the set, the stage's section and the map.
TEST_F(BundledSet, OpensWithoutProblemsAndSavesByteIdenticalWhenUnchanged)
{
    StageSetModel set = Open();
    EXPECT_EQ(set.Problem, "");
    ASSERT_EQ(set.Stages.size(), 12u);
    for (const StageEntry& stage : set.Stages) {
        EXPECT_EQ(InFile(set, stage)->Problem, "");
        EXPECT_EQ(stage.Map->Problem, "");
        EXPECT_FALSE(stage.Map->Changed());
    }
    EXPECT_EQ(set.SetName, "Grand Tour");
    EXPECT_FALSE(set.ShiftJis);
    std::string problem;
    ASSERT_TRUE(SaveStageSet(set, set.Path, problem)) << problem;
    // An empty list means that the old files kept their bytes and that no new file appeared beside
    // them.
    EXPECT_EQ(ChangedFiles(), std::vector<std::string>{});
}

// Checks the whole way from one painted cell to one differing line, with every other file of the
// folder left alone.
TEST_F(BundledSet, OneCellChangedRewritesOnlyThatLineOfThatMap)
{
    EditSession session(Open());
    const MapDocument& map = *session.Set().Stages[2].Map;
    const CellPos cell{5, 7};
    // Picks a value the cell does not hold, so the paint is a real change whatever the bundled map
    // has there: wall A becomes wall B, anything else becomes wall A.
    const std::int32_t value = map.Cells.At(cell) == CellWallA ? CellWallB : CellWallA;
    // Stage index 2 is the third stage, whose map file is stage03.map.
    session.ChangeCells(2, Paint(map.Cells, {cell}, value), QStringLiteral("Pencil"));
    EXPECT_TRUE(session.Modified());
    std::string problem;
    ASSERT_TRUE(session.Save(session.Set().Path, problem)) << problem;
    EXPECT_FALSE(session.Modified());
    EXPECT_EQ(ChangedFiles(), std::vector<std::string>{"stage03.map"});
    const std::vector<std::string> changed =
        ChangedLines(Before["stage03.map"], Dir.Read("stage03.map"));
    // Must be fatal, because the next line reads changed[0].
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].substr(0, 2), "6:");
}

// Two stage keys and the set's name change in one save. Only their three lines may differ, with
// the line numbers and carriage returns as before.
TEST_F(BundledSet, ChangedKeysRewriteOnlyTheirValues)
{
    EditSession session(Open());
    // Stage indexes count from 0 while sections count from 1: index 0 edits [Stage1] and index 3
    // edits [Stage4].
    session.SetKey(0, StageKey::Time, "150");
    session.SetKey(3, StageKey::StageName, "ほそい道 Thin Way");
    session.SetSetName("Grand Tour II");
    std::string problem;
    ASSERT_TRUE(session.Save(session.Set().Path, problem)) << problem;
    EXPECT_EQ(ChangedFiles(), std::vector<std::string>{"rotavex.sts"});
    EXPECT_EQ(ChangedLines(Before["rotavex.sts"], Dir.Read("rotavex.sts")),
              (std::vector<std::string>{"2: SetName=Grand Tour\r | SetName=Grand Tour II\r",
                                        "8: Time=100\r | Time=150\r",
                                        "37: StageName=ほそい道 Narrow Way\r | StageName=ほそい道 "
                                        "Thin Way\r"}));
}

// The file changes on disk between opening and saving. The save has to bring in the edited key
// without putting back the older content that the session read at the start.
TEST_F(BundledSet, AGameStoringAHighScoreMeanwhileKeepsIt)
{
    EditSession session(Open());
    session.SetKey(0, StageKey::Time, "150");
    std::string problem;
    // Writes straight to the file, past the session, which still holds what it read before this
    // score existed.
    ASSERT_TRUE(
        WritePrivateProfileString("Stage5", "HighScore", "321", session.Set().Path, &problem));
    ASSERT_TRUE(session.Save(session.Set().Path, problem)) << problem;
    DiskProfileFiles files;
    // Both writers' values must be there: the score stored from outside and the time edited in the
    // session.
    EXPECT_EQ(GetINI(files, session.Set().Path, "Stage5", "HighScore"), "321");
    EXPECT_EQ(GetINI(files, session.Set().Path, "Stage1", "Time"), "150");
}

// A set with a comment and a section of its own, whose bytes must survive any reordering.
const char* const ThreeStages = "; made by hand\r\n"
                                "[StageSet]\r\nSetName=Three\r\nStages=3\r\n\r\n"
                                "[Notes]\r\nAuthor=me\r\n\r\n"
                                "[Stage1]\r\nFileName=a.map\r\nStageName=A\r\nTime=10\r\n"
                                "Radius=30\r\nBGM=1\r\n; keep me\r\n\r\n"
                                "[Stage2]\r\nFileName=b.map\r\nStageName=B\r\nTime=20\r\n"
                                "Radius=30\r\nBGM=2\r\n\r\n"
                                "[Stage3]\r\nFileName=a.map\r\nStageName=C\r\nTime=30\r\n"
                                "Radius=30\r\nBGM=3\r\nHighScore=77";

struct SmallSet : ::testing::Test {
    // Cell character 8 is a start and 9 a goal, so a.map has both in row 14, at columns 15 and 20,
    // and b.map has only a start. ThreeStages names a.map twice, in its first and third stage,
    // which the sharing tests rely on.
    SmallSet()
    {
        Dir.Write("a.map", MapText(LargeBlockSize, {{14, 15, '8'}, {14, 20, '9'}}));
        Dir.Write("b.map", MapText(LargeBlockSize, {{3, 3, '8'}}));
        Path = Dir.Write("three.sts", ThreeStages);
    }
    // The fixture owns the session and the caller gets a reference. Calling this again replaces
    // the session and leaves earlier references dangling, so a test calls it once.
    EditSession& Open()
    {
        std::string problem;
        std::optional<StageSetModel> set = OpenStageSet(Path, problem);
        EXPECT_TRUE(set) << problem;
        Session = std::make_unique<EditSession>(std::move(*set));
        return *Session;
    }
    std::vector<std::string> Names(const StageSetModel& set) const
    {
        std::vector<std::string> names;
        for (const StageEntry& stage : set.Stages)
            names.push_back(stage.Value(StageKey::StageName));
        return names;
    }

    TempDir Dir;
    std::string Path;
    std::unique_ptr<EditSession> Session;
};

// Sharing means one map object, not two equal ones: the comparison of the Map pointers proves it,
// and an edit made through stage 2 is then visible through stage 0.
TEST_F(SmallSet, StagesNamingOneMapFileShareItAndItIsSavedOnce)
{
    EditSession& session = Open();
    EXPECT_EQ(session.Set().Stages[0].Map, session.Set().Stages[2].Map);
    // The list includes the stage that was asked about, not just the others.
    EXPECT_EQ(StagesSharingMap(session.Set(), 2), (std::vector<int>{0, 2}));
    session.ChangeCells(2, Paint(session.Set().Stages[2].Map->Cells, {{0, 0}}, CellWallA),
                        QStringLiteral("Pencil"));
    EXPECT_EQ(session.Set().Stages[0].Map->Cells.At({0, 0}), CellWallA);
    std::string problem;
    ASSERT_TRUE(session.Save(Path, problem)) << problem;
    // Cell (0, 0) is now wall A, written as "0", and its neighbour is still a space.
    EXPECT_EQ(Dir.Read("a.map").substr(0, 2), "0 ");
    // Only a map was edited, so the set file must keep its bytes, including its last line without
    // a line end.
    EXPECT_EQ(Dir.Read("three.sts"), ThreeStages);
}

// A stage's section moves as a block of bytes and only its number is rewritten. The edits are
// followed by a save, a reopening, an undo of everything and a second save.
TEST_F(SmallSet, ReorderingRenumbersSectionsAndKeepsTheirBytes)
{
    EditSession& session = Open();
    // The third stage moves up by one place. Indexes in the following calls refer to the order
    // left by the call before, so index 0 is still A, and after its deletion index 1 is B.
    session.MoveStage(2, -1); // A C B
    session.DeleteStage(0);   // C B
    session.AddStage();       // C B new
    session.SetKey(1, StageKey::Time, "25");
    std::string problem;
    ASSERT_TRUE(session.Save(Path, problem)) << problem;
    // The new file's name takes a number of its own: the stage becomes the third, yet its map is
    // stage01.map, a name not used in this folder.
    const std::string newMap = session.Set().Stages[2].Value(StageKey::FileName);
    EXPECT_EQ(newMap, "stage01.map");
    // C comes from the end of the file, where its last line had no line end. As [Stage1] it gains
    // one and a blank line, so the next header starts on its own line. The "; keep me" comment
    // stood in A's section and goes with it.
    EXPECT_EQ(Dir.Read("three.sts"),
              "; made by hand\r\n"
              "[StageSet]\r\nSetName=Three\r\nStages=3\r\n\r\n"
              "[Notes]\r\nAuthor=me\r\n\r\n"
              "[Stage1]\r\nFileName=a.map\r\nStageName=C\r\nTime=30\r\n"
              "Radius=30\r\nBGM=3\r\nHighScore=77\r\n\r\n"
              "[Stage2]\r\nFileName=b.map\r\nStageName=B\r\nTime=25\r\n"
              "Radius=30\r\nBGM=2\r\n\r\n"
              "[Stage3]\r\nFileName=stage01.map\r\nStageName=Stage 3\r\nTime=300\r\n"
              "Radius=30\r\nBlockSize=Large\r\nBGM=1\r\nHighScore=0\r\n\r\n");
    // The new stage's map was written: walled round, with a start and a goal.
    EXPECT_EQ(Dir.Read(newMap).size(), 29u * 35u);

    // Read again, the set is what the editor showed; undoing everything gives the first file.
    std::optional<StageSetModel> again = OpenStageSet(Path, problem);
    ASSERT_TRUE(again) << problem;
    // Fresh from disk, the order matches the one built up by the edits.
    EXPECT_EQ(Names(*again), (std::vector<std::string>{"C", "B", "Stage 3"}));
    for (const StageEntry& stage : again->Stages)
        EXPECT_EQ(InFile(*again, stage)->Problem, "");
    // Undone after the save, the stages are put back as they were, sections renumbered again.
    while (session.History().canUndo())
        session.History().undo();
    // Undo changes only the session, so the file still holds C, B and the new stage until this
    // second save.
    ASSERT_TRUE(session.Save(Path, problem)) << problem;
    again = OpenStageSet(Path, problem);
    ASSERT_TRUE(again) << problem;
    EXPECT_EQ(Names(*again), (std::vector<std::string>{"A", "B", "C"}));
    // B's time was changed from 20 to 25 after the move, so 20 shows that key edits are undone
    // along with the reordering.
    EXPECT_EQ(again->Stages[1].Value(StageKey::Time), "20");
    // The score belongs to C and has to follow it to the first place and back to the third.
    EXPECT_EQ(again->Stages[2].Value(StageKey::HighScore), "77");
    // Compares only the beginning: the leading comment, the set's header and the [Notes] section,
    // none of which belongs to a stage.
    EXPECT_TRUE(
        Dir.Read("three.sts")
            .starts_with(
                "; made by "
                "hand\r\n[StageSet]\r\nSetName=Three\r\nStages=3\r\n\r\n[Notes]\r\nAuthor=me\r\n"));
}

// Stages 0 and 2 use one map, so a switch asked for through either must change the cells once and
// the BlockSize key of both. Three undo steps then lead back to the start.
TEST_F(SmallSet, SwitchingCellSizeConvertsTheSharedMapForEveryStageUsingIt)
{
    EditSession& session = Open();
    // Taken as a copy, not a reference, since the map's own cells are about to be replaced and the
    // original is compared at the end.
    const EditMap large = session.Set().Stages[0].Map->Cells;
    EXPECT_EQ(session.SwitchBlockSize(2, SmallBlockSize), 0);
    // The switch was made through stage 2, yet stage 0 has the key too.
    EXPECT_EQ(session.Set().Stages[0].Value(StageKey::BlockSize), "Small");
    // A large cell becomes two by two small ones: the start at (14, 15) covers rows 28 to 29 and
    // columns 30 to 31, and is expected in the lower right of the four.
    EXPECT_EQ(session.Set().Stages[2].Map->Cells.At({29, 31}), CellStart);
    std::string problem;
    ASSERT_TRUE(session.Save(Path, problem)) << problem;
    // 58 rows of 66 cells, each row with CR LF: 58 times 68 is 3944 bytes.
    EXPECT_EQ(Dir.Read("a.map").size(), 58u * 68u);

    // Small cells (0, 0), (0, 1), (1, 0) and (1, 1) make up one large cell. Painting only one of
    // them leaves the four unequal, which is why the switch back returns 1 where the first
    // returned 0.
    session.ChangeCells(0, Paint(session.Set().Stages[0].Map->Cells, {{0, 1}}, CellWallB),
                        QStringLiteral("Pencil"));
    EXPECT_EQ(session.SwitchBlockSize(0, LargeBlockSize), 1); // the new wall shares a cell
    session.History().undo();
    session.History().undo();
    // The two undos took back the switch to large and then the paint, leaving the plain split of
    // the original. Undoing restores the stored small cells, wall and all, rather than splitting
    // the merged ones again.
    EXPECT_EQ(session.Set().Stages[0].Map->Cells, SplitCells(large));
    session.History().undo();
    EXPECT_EQ(session.Set().Stages[2].Map->Cells, large);
    // The key was absent from the file, and undo has to bring back that absence, which reads as an
    // empty value, rather than "Large".
    EXPECT_EQ(session.Set().Stages[2].Value(StageKey::BlockSize), "");
}

// Saves stage 2 of SmallSet switched to small cells, as a process killed after step stop of the
// save (every file written beside its old one, the journal, each rename, the journal removed):
// true when the save was stopped there, false when it had fewer steps and ended.
bool SaveKilledAfterStep(StageSetModel set, const std::string& path, int stop)
{
    const pid_t child = fork();
    if (child == 0) {
        int steps = 0;
        std::string problem;
        const bool saved = SaveStageSet(set, path, problem, [&] {
            if (++steps == stop) _exit(0);
        });
        _exit(saved ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the save failed";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SmallSet, ASaveKilledAtAnyStepLeavesTheOldSetOrTheNew)
{
    const std::string oldSet = Dir.Read("three.sts");
    const std::string oldMap = Dir.Read("b.map");
    std::set<bool> outcomes; // whether the new set was found
    bool stopped = true;
    for (int stop = 1; stopped; ++stop) {
        SCOPED_TRACE("killed after step " + std::to_string(stop));
        Dir.Write("three.sts", oldSet);
        Dir.Write("b.map", oldMap);
        std::filesystem::remove(SaveJournalPath(Path));
        EditSession& session = Open();
        ASSERT_EQ(session.SwitchBlockSize(1, SmallBlockSize), 0);
        stopped = SaveKilledAfterStep(session.Set(), Path, stop);

        // Until the editor opens it again, a game refuses a set whose save was cut short after
        // its journal; a set cut short before it is the old one and plays.
        std::int32_t count = 0;
        DiskProfileFiles disk;
        const std::optional<std::string> refusal = StageSetProblem(disk, Path, count);
        const bool journal = std::filesystem::exists(SaveJournalPath(Path));
        EXPECT_EQ(refusal.has_value(), journal);
        if (refusal) {
            EXPECT_NE(refusal->find("has not finished"), std::string::npos) << *refusal;
        }

        std::string problem;
        const std::optional<StageSetModel> set = OpenStageSet(Path, problem);
        ASSERT_TRUE(set) << problem;
        EXPECT_FALSE(std::filesystem::exists(SaveJournalPath(Path)));
        // The set's cell size and its map's lines agree, and the game takes the stage.
        const bool small = set->Stages[1].Value(StageKey::BlockSize) == "Small";
        EXPECT_EQ(std::ranges::count(Dir.Read("b.map"), '\n'), small ? 58 : 29);
        EXPECT_EQ(InFile(*set, set->Stages[1])->Problem, "");
        EXPECT_EQ(small, Dir.Read("three.sts") != oldSet);
        outcomes.insert(small);
    }
    EXPECT_EQ(outcomes, (std::set<bool>{false, true}));
}

// Builds a set with no file behind it, saves it, then reads it both with the game's own check and
// with the editor.
TEST(NewSet, ThreeStagesFromNothingSaveAndReadBack)
{
    TempDir dir;
    const std::string path = dir.Path() + "mine.sts";
    EditSession session(NewStageSet(path, "Mine"), false);
    // Nothing has been edited yet, but the set is not on disk, so it already counts as modified.
    EXPECT_TRUE(session.Modified());
    for (int i = 0; i < 3; ++i)
        session.AddStage();
    session.SetKey(1, StageKey::StageName, "Second");
    session.ChangeCells(1, Paint(session.Set().Stages[1].Map->Cells, {{2, 2}}, CellItem),
                        QStringLiteral("Pencil"));
    std::string problem;
    ASSERT_TRUE(session.Save(path, problem)) << problem;
    EXPECT_EQ(FolderEntries(dir.Path()),
              (std::vector<std::string>{"mine.sts", "stage01.map", "stage02.map", "stage03.map"}));
    const std::string bytes = dir.Read("mine.sts");
    // The first 46 characters are 12 for the header, 14 for the name, 10 for the count, 2 for the
    // blank line and 8 for "[Stage1]", line ends included.
    EXPECT_EQ(bytes.substr(0, 46), "[StageSet]\r\nSetName=Mine\r\nStages=3\r\n\r\n[Stage1]");

    // The game takes it: header and every stage.
    DiskProfileFiles files;
    std::int32_t count = 0;
    // The result is false when there is no problem; the stage count comes back through the last
    // argument.
    EXPECT_FALSE(StageSetProblem(files, path, count));
    EXPECT_EQ(count, 3);
    std::optional<StageSetModel> again = OpenStageSet(path, problem);
    ASSERT_TRUE(again) << problem;
    for (const StageEntry& stage : again->Stages)
        EXPECT_EQ(InFile(*again, stage)->Problem, "");
    EXPECT_EQ(again->Stages[1].Value(StageKey::StageName), "Second");
    EXPECT_EQ(again->Stages[1].Map->Cells, session.Set().Stages[1].Map->Cells);
    // Saved again unchanged, nothing moves.
    ASSERT_TRUE(SaveStageSet(*again, path, problem)) << problem;
    EXPECT_EQ(dir.Read("mine.sts"), bytes);
}

TEST(BadSets, OpenWithTheGamesMessagesAndShowWhatCanBeRead)
{
    TempDir dir;
    dir.Write("map.txt", MapText(LargeBlockSize, {{1, 1, '8'}}));
    const std::string noCount =
        dir.Write("nocount.sts", "[StageSet]\r\nSetName=X\r\n" +
                                     StageSetText({Stage(), Stage({{"Time", "x"}})}).substr(35));
    std::string problem;
    std::optional<StageSetModel> set = OpenStageSet(noCount, problem);
    ASSERT_TRUE(set) << problem;
    EXPECT_EQ(set->Problem, "The stage set \"" + noCount +
                                "\" cannot be loaded: its [StageSet] section has no \"Stages\" "
                                "value.");
    ASSERT_EQ(set->Stages.size(), 2u);
    EXPECT_EQ(InFile(*set, set->Stages[0])->Problem, "");
    EXPECT_EQ(InFile(*set, set->Stages[1])->Problem,
              "Stage 2 of the stage set \"" + noCount +
                  "\" cannot be loaded: its \"Time\" value \"x\" is not "
                  "a number.");
    EXPECT_EQ(set->Stages[1].Map->Cells.At({1, 1}), CellStart);

    const std::string shortMap = dir.Write("short.txt", "8\r\n");
    const std::string shortSet =
        dir.Write("short.sts", StageSetText({Stage({{"FileName", "short.txt"}})}));
    set = OpenStageSet(shortSet, problem);
    ASSERT_TRUE(set) << problem;
    EXPECT_NE(InFile(*set, set->Stages[0])
                  ->Problem.find("has 1 line, but a stage with 10-pixel cells needs 29"),
              std::string::npos)
        << InFile(*set, set->Stages[0])->Problem;
    EXPECT_EQ(set->Stages[0].Map->Cells.At({0, 0}), CellStart);
    EXPECT_TRUE(set->Stages[0].Map->Changed()); // saving writes it whole

    EXPECT_FALSE(OpenStageSet(dir.Path() + "none.sts", problem));
    EXPECT_EQ(problem, "The stage set \"" + dir.Path() +
                           "none.sts\" cannot be loaded: there is no such file.");
    // The game's words for a set that is no file.
    std::filesystem::create_symlink("/dev/zero", dir.Path() + "zero.sts");
    EXPECT_FALSE(OpenStageSet(dir.Path() + "zero.sts", problem));
    EXPECT_EQ(problem, "The stage set \"" + dir.Path() +
                           "zero.sts\" cannot be loaded: it cannot be read (Not a regular file).");
}

TEST(BadSets, ASetCountingFarMoreStagesThanItHoldsOpensWhatItHolds)
{
    TempDir dir;
    dir.Write("map.txt", MapText(LargeBlockSize, {{1, 1, '8'}}));
    std::string text = StageSetText({Stage(), Stage()});
    text.replace(text.find("Stages=2"), 8, "Stages=2147483647");
    const std::string path = dir.Write("huge.sts", text);
    std::string problem;
    const std::optional<StageSetModel> set = OpenStageSet(path, problem);
    ASSERT_TRUE(set) << problem;
    EXPECT_EQ(set->Stages.size(), 2u);
    EXPECT_EQ(set->Problem, "The stage set \"" + path +
                                "\" counts 2147483647 stages but has no section for stages 3 to "
                                "2147483647: the editor shows 2 stages.");
    EXPECT_EQ(InFile(*set, set->Stages[1])->Problem, "");
}

// Reading through "../" is allowed, writing is not: the set opens without a problem and the save
// is refused once that map has been edited.
TEST(BadSets, MapFilesOutsideTheFolderAreNotWritten)
{
    TempDir dir;
    dir.Write("map.txt", MapText(LargeBlockSize, {{1, 1, '8'}}));
    // The set lies one folder below the map, so "../map.txt" leads to the file written above.
    const std::string path =
        dir.Write("set/out.sts", StageSetText({Stage({{"FileName", "../map.txt"}})}));
    std::string problem;
    std::optional<StageSetModel> set = OpenStageSet(path, problem);
    ASSERT_TRUE(set) << problem;
    EXPECT_EQ(InFile(*set, set->Stages[0])->Problem, "");
    EditSession session(std::move(*set));
    session.ChangeCells(0, Paint(session.Set().Stages[0].Map->Cells, {{0, 0}}, CellWallA),
                        QStringLiteral("Pencil"));
    EXPECT_FALSE(session.Save(path, problem));
    EXPECT_NE(problem.find("lies outside the set's folder"), std::string::npos) << problem;
    // The refused save must leave the map's bytes as they were.
    EXPECT_EQ(dir.Read("map.txt"), MapText(LargeBlockSize, {{1, 1, '8'}}));
}

TEST(ShiftJisSets, NamesAreWrittenInTheSetsOwnEncoding)
{
    TempDir dir;
    dir.Write("map.txt", MapText(LargeBlockSize, {{1, 1, '8'}}));
    // "ステージ" in code page 932.
    const std::string path = dir.Write(
        "sjis.sts", StageSetText({Stage({{"StageName", "\x83\x58\x83\x65\x81\x5B\x83\x57"}})}));
    std::string problem;
    std::optional<StageSetModel> set = OpenStageSet(path, problem);
    ASSERT_TRUE(set) << problem;
    // 0x83 cannot begin a UTF-8 character, so these name bytes are no UTF-8 text.
    EXPECT_TRUE(set->ShiftJis);
    // Takes UTF-8 and gives the bytes for the file: two characters, two bytes each.
    EXPECT_EQ(EncodeForSet(*set, "迷路"), std::optional<std::string>("\x96\xc0\x98\x48"));
    EXPECT_FALSE(EncodeForSet(*set, "maze \xF0\x9F\x8C\x80")); // no emoji in Shift-JIS
    // The flag in the model decides the encoding; with it off, the same UTF-8 text comes back
    // unchanged.
    set->ShiftJis = false;
    EXPECT_EQ(EncodeForSet(*set, "迷路"), std::optional<std::string>("迷路"));
}

// Saving to another path must give a set that works by itself, and moves the session over to it.
TEST_F(SmallSet, SaveAsIntoAnotherFolderTakesTheMapsAndPicturesAlong)
{
    EditSession& session = Open();
    Dir.Write("sky.png", "picture bytes");
    // This picture already lies in the set's own folder, so its name is all the key needs.
    session.SetKey(1, StageKey::BG, "sky.png");
    // A picture from elsewhere is copied in under its own name.
    TempDir elsewhere;
    const std::string outside = elsewhere.Write("far/sea.png", "sea bytes");
    session.ChoosePicture(0, "sea.png", outside);
    std::string problem;
    // The test never creates the folder "copy"; the save has to.
    const std::string copy = elsewhere.Path() + "copy/three.sts";
    ASSERT_TRUE(session.Save(copy, problem)) << problem;
    // No "far" folder and no second a.map: the picture is stored under its bare file name, and the
    // shared map once.
    EXPECT_EQ(FolderEntries(elsewhere.Path() + "copy"),
              (std::vector<std::string>{"a.map", "b.map", "sea.png", "sky.png", "three.sts"}));
    EXPECT_EQ(elsewhere.Read("copy/a.map"), Dir.Read("a.map")); // copied as it was
    EXPECT_EQ(elsewhere.Read("copy/sea.png"), "sea bytes");
    EXPECT_EQ(session.Set().Path, copy);
    // The set it came from is as it was, and the next save goes to the copy.
    EXPECT_EQ(Dir.Read("three.sts"), ThreeStages);
    // One more edit tells the two sets apart: the time must turn up in the copy and not in the
    // original.
    session.SetKey(0, StageKey::Time, "11");
    ASSERT_TRUE(session.Save(session.Set().Path, problem)) << problem;
    EXPECT_EQ(Dir.Read("three.sts"), ThreeStages);
    EXPECT_NE(elsewhere.Read("copy/three.sts").find("Time=11\r\n"), std::string::npos);
}

// Two names in one file: the first is not touched and the second is edited, so both kept and newly
// encoded bytes are checked.
TEST(ShiftJisSets, AnEditedNameIsSavedInShiftJisAndTheRestKeepsItsBytes)
{
    TempDir dir;
    dir.Write("map.txt", MapText(LargeBlockSize, {{1, 1, '8'}}));
    const std::string stage = "\x83\x58\x83\x65\x81\x5B\x83\x57"; // "ステージ"
    const std::string path =
        dir.Write("sjis.sts", StageSetText({Stage({{"StageName", stage}}), Stage()}));
    std::string problem;
    std::optional<StageSetModel> set = OpenStageSet(path, problem);
    ASSERT_TRUE(set) << problem;
    EditSession session(std::move(*set));
    // SetKey is given bytes in the set's own encoding, so the UTF-8 text has to be converted
    // before the call.
    const std::optional<std::string> name = EncodeForSet(session.Set(), "迷路");
    ASSERT_TRUE(name);
    session.SetKey(1, StageKey::StageName, *name);
    ASSERT_TRUE(session.Save(path, problem)) << problem;
    const std::string bytes = dir.Read("sjis.sts");
    // Searching with the key and the line end makes the whole value match, not just a part of it.
    EXPECT_NE(bytes.find("StageName=" + stage + "\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("StageName=\x96\xc0\x98\x48\r\n"), std::string::npos);
}

// The copy is made from the model in memory, unsaved edits included, and has to load without
// problems even where the set itself does not.
TEST(ScratchCopy, PlaysWhatTheEditorHoldsUnderNamesOfItsOwn)
{
    TempDir dir, scratch;
    dir.Write("map.txt", MapText(LargeBlockSize, {{1, 1, '8'}}));
    // The first stage names a map that cannot be read, the second keeps the default map.txt.
    const std::string path =
        dir.Write("set.sts", StageSetText({Stage({{"FileName", "..\\x\\map.txt"}}), Stage()}));
    std::string problem;
    std::optional<StageSetModel> set = OpenStageSet(path, problem);
    ASSERT_TRUE(set) << problem;
    EditSession session(std::move(*set));
    // Not saved before copying, so a goal in the copy can only come from the session.
    session.ChangeCells(1, Paint(session.Set().Stages[1].Map->Cells, {{0, 0}}, CellGoal),
                        QStringLiteral("Pencil"));
    const std::optional<std::string> copy =
        WriteScratchCopy(session.Set(), scratch.Path(), problem);
    ASSERT_TRUE(copy) << problem;
    // Maps are named after their stage's number instead of the names in the set, so a path such as
    // the first stage's cannot lead out of the scratch folder.
    EXPECT_EQ(FolderEntries(scratch.Path()),
              (std::vector<std::string>{"set.sts", "stage1.map", "stage2.map"}));
    // The goal painted at (0, 0) is the file's first character.
    EXPECT_EQ(scratch.Read("stage2.map").substr(0, 1), "9");
    std::optional<StageSetModel> played = OpenStageSet(*copy, problem);
    ASSERT_TRUE(played) << problem;
    EXPECT_EQ(played->Problem, "");
    // The map that could not be read plays as the editor shows it: blank.
    EXPECT_EQ(InFile(*played, played->Stages[0])->Problem, "");
    EXPECT_EQ(InFile(*played, played->Stages[1])->Problem, "");
    // The set itself is untouched.
    EXPECT_EQ(dir.Read("map.txt"), MapText(LargeBlockSize, {{1, 1, '8'}}));
}

} // namespace
} // namespace rotavex::testing
