// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's window on the offscreen platform: its main flows from the mouse and keys to the
// files on the disk, and the solver's check on its own thread.
#include "editor/EditorWindow.h"
#include "editor/StageNamePreview.h"

#include "fakes/StageSets.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace rotavex::testing {
namespace {

// Drives a real EditorWindow with synthetic keys, mouse events and triggered actions, then
// compares the session's maps, the recorded messages and the bytes on disk with what is expected.
// The fixture gives the window a temporary folder and scripted prompts, so a test queues its
// answers in the order of the questions before it acts. Checks by the solver run in the
// background, so a test that starts one spins the event loop until Checking() turns false and only
// then reads the verdict. The last test feeds names to a StageNamePreview without the window.
QString Q(const std::string& path)
{
    return QString::fromStdString(path);
}

// Answers the window's questions from a script and records what it tells.
class ScriptedPrompts final : public EditorPrompts {
public:
    // These four questions draw from one queue and ignore their arguments, so the answers must
    // stand in the order in which the window asks.
    QString AskSetPath(QWidget*, const QString&, const QString&) override { return Next(); }
    QString AskOpenPath(QWidget*, const QString&) override { return Next(); }
    QString AskPicture(QWidget*, const QString&) override { return Next(); }
    QString AskSetName(QWidget*, const QString&) override { return Next(); }
    Unsaved AskUnsaved(QWidget*, const QString&) override
    {
        // This question stays out of the queue: it gets the same answer until a test changes it,
        // and the count shows whether it was asked.
        ++UnsavedAsked;
        return UnsavedAnswer;
    }
    void Tell(QWidget*, const QString& message) override { Told << message; }

    std::deque<QString> Answers;
    Unsaved UnsavedAnswer = Unsaved::Cancel;
    int UnsavedAsked = 0;
    QStringList Told;

private:
    QString Next()
    {
        // An exhausted queue gives a null string, since front() on an empty deque is undefined.
        if (Answers.empty()) return {};
        QString answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
};

// Tests the condition before the clock, so one that already holds succeeds without an event being
// processed. Between tests it handles pending events for about 10 ms at most, which a plain sleep
// would leave undelivered. False means that the time ran out.
bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct EditorWindowTest : ::testing::Test {
    // No game in the program folder: Play and Watch say what they would start and start nothing.
    EditorWindowTest() : Window({Prompts, Q(Dir.Path()), Q(Dir.Path())})
    {
        Window.show();
        // The palette's keys are the window's shortcuts, which work in the active window.
        QApplication::setActiveWindow(&Window);
    }

    // Searches all the window's descendants by object name. The strings must match the names the
    // window gives its actions, since an unknown one yields a null pointer.
    QAction* Action(const char* name) const
    {
        return Window.findChild<QAction*>(QString::fromLatin1(name));
    }
    // The centre of a cell of the canvas, in its pixels.
    QPoint CellCentre(CellPos cell)
    {
        // Stage 0 gives the cell size whichever stage is selected, so it needs a map, and a drag
        // on another stage relies on both having the same block size.
        const int size =
            Window.Session().Set().Stages[0].Map->Cells.BlockSize() * Window.Canvas().Zoom();
        // With 10-pixel cells at zoom 2 the size is 20, so row 5, column 3 gives x = 3 * 20 + 10 =
        // 70 and y = 5 * 20 + 10 = 110.
        return {cell.Column * size + size / 2, cell.Row * size + size / 2};
    }
    // The mouse jumps from the first cell to the last in one move, so the canvas has to fill in
    // the cells between. Equal ends make a click on a single cell.
    void Drag(CellPos from, CellPos to)
    {
        MapCanvas& canvas = Window.Canvas();
        QTest::mousePress(&canvas, Qt::LeftButton, {}, CellCentre(from));
        QTest::mouseMove(&canvas, CellCentre(to));
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, CellCentre(to));
    }
    void Key(Qt::Key key) { QTest::keyClick(&Window, key); }

    // Members are built in the order of declaration: Window takes the folder's path and the
    // prompts, so both must stay above it. It is also destroyed before them.
    TempDir Dir;
    ScriptedPrompts Prompts;
    EditorWindow Window;
};

TEST_F(EditorWindowTest, NewSetPaintSaveAndReloadGiveTheSameBytes)
{
    const std::string path = Dir.Path() + "drawn.sts";
    // NewSet asks for the path first and the set's name second.
    Prompts.Answers = {Q(path), QStringLiteral("Drawn")};
    ASSERT_TRUE(Window.NewSet());
    EXPECT_EQ(Window.Session().Set().Stages.size(), 1u);

    // A wall across with the pencil (key 0), an item (key 2) and free space (space) in it.
    Key(Qt::Key_0);
    Drag({5, 3}, {5, 12});
    Key(Qt::Key_2);
    Drag({7, 7}, {7, 7});
    Key(Qt::Key_Space);
    // Cuts column 6 out of the wall just drawn; the saved row below shows the gap.
    Drag({5, 6}, {5, 6});
    Action("ToolRectangle")->trigger();
    Key(Qt::Key_1);
    Drag({20, 20}, {24, 26});
    // A reference into the live session, not a copy, so later comparisons see the window's map as
    // it then stands.
    const EditMap& map = Window.Session().Set().Stages[0].Map->Cells;
    EXPECT_EQ(map.At({5, 3}), CellWallA);
    EXPECT_EQ(map.At({5, 9}), CellWallA);
    EXPECT_EQ(map.At({5, 6}), CellEmpty);
    EXPECT_EQ(map.At({7, 7}), CellItem);
    // The rectangle spans rows 20 to 24 and columns 20 to 26, so row 24 is its bottom edge, while
    // row 22, column 23 lies inside.
    EXPECT_EQ(map.At({24, 23}), CellWallB);
    EXPECT_EQ(map.At({22, 23}), CellEmpty); // an outline
    EXPECT_TRUE(Window.isWindowModified());

    ASSERT_TRUE(Window.Save()) << Prompts.Told.join('\n').toStdString();
    EXPECT_FALSE(Window.isWindowModified());
    const std::string setBytes = Dir.Read("drawn.sts");
    // A row is 33 cells and CR LF, so row 5 starts at byte 5 * 35 = 175. Expected there are the
    // border in column 0, walls in columns 3 to 5 and 7 to 12, 19 free cells in columns 13 to 31,
    // and the border in column 32.
    const std::string mapBytes = Dir.Read("stage01.map");
    // Line 5 (35 bytes a line), walled round as a new stage is, with the pencil's wall and its gap.
    EXPECT_EQ(mapBytes.substr(std::size_t{175}, 35),
              "0  000 000000" + std::string(19, ' ') + "0\r\n");

    // Open again in a new window, saved unchanged: the same bytes.
    ScriptedPrompts prompts;
    EditorWindow again({prompts, Q(Dir.Path()), Q(Dir.Path())});
    ASSERT_TRUE(again.OpenSet(Q(path)));
    EXPECT_TRUE(prompts.Told.isEmpty()) << prompts.Told.join('\n').toStdString();
    EXPECT_EQ(again.Session().Set().Stages[0].Map->Cells, map);
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(Dir.Read("drawn.sts"), setBytes);
    EXPECT_EQ(Dir.Read("stage01.map"), mapBytes);
}

TEST_F(EditorWindowTest, OneCellOfTheBundledSetChangesOnlyThatLineOfThatMap)
{
    // Works on a copy, so that saving does not write into the folder of the bundled set.
    for (const auto& entry : std::filesystem::directory_iterator(ROTAVEX_BUNDLED_STAGES))
        std::filesystem::copy_file(entry.path(), Dir.Path() + entry.path().filename().string());
    const std::vector<std::string> files = FolderEntries(Dir.Path());
    std::map<std::string, std::string> before;
    for (const std::string& name : files)
        before[name] = Dir.Read(name);

    ASSERT_TRUE(Window.OpenSet(Q(Dir.Path() + "rotavex.sts")));
    EXPECT_TRUE(Prompts.Told.isEmpty()) << Prompts.Told.join('\n').toStdString();
    ASSERT_TRUE(Window.Save()); // unchanged: nothing moves
    for (const std::string& name : files)
        EXPECT_EQ(Dir.Read(name), before[name]) << name;

    // Stages count from 0 here: this is the second one, kept in stage02.map.
    Window.SelectStage(1);
    Key(Qt::Key_9);
    Drag({10, 10}, {10, 10});
    ASSERT_TRUE(Window.Save());
    for (const std::string& name : files) {
        if (name == "stage02.map") continue;
        EXPECT_EQ(Dir.Read(name), before[name]) << name;
    }
    const std::string changed = Dir.Read("stage02.map");
    ASSERT_EQ(changed.size(), before["stage02.map"].size());
    // The painted cell is byte 10 * 35 + 10 = 360, in row 10 (bytes 350 to 384). That row must
    // differ and the other 28 must not, so the cell must not have held a 9 before.
    for (std::size_t line = 0; line < 29; ++line) {
        const bool same =
            changed.substr(line * 35, 35) == before["stage02.map"].substr(line * 35, 35);
        EXPECT_EQ(same, line != 10) << line;
    }
    EXPECT_EQ(changed[std::size_t{10 * 35 + 10}], '9');
}

TEST_F(EditorWindowTest, UnsavedChangesAreAskedAboutOnClose)
{
    Prompts.Answers = {Q(Dir.Path() + "ask.sts"), QStringLiteral("Ask")};
    ASSERT_TRUE(Window.NewSet());
    Prompts.UnsavedAnswer = EditorPrompts::Unsaved::Cancel;
    // A new set counts as unsaved even before an edit, so closing asks at once; the answer Cancel
    // makes close() return false.
    EXPECT_FALSE(Window.close());
    EXPECT_EQ(Prompts.UnsavedAsked, 1);
    EXPECT_TRUE(Window.isVisible());
    Prompts.UnsavedAnswer = EditorPrompts::Unsaved::Save;
    EXPECT_TRUE(Window.close());
    EXPECT_TRUE(std::filesystem::exists(Dir.Path() + "ask.sts"));
}

TEST_F(EditorWindowTest, UndoGivesBackEveryEditAndTheSavedState)
{
    Prompts.Answers = {Q(Dir.Path() + "undo.sts"), QStringLiteral("Undo")};
    ASSERT_TRUE(Window.NewSet());
    // Saving here fixes the state to which the undos must return for the modified mark to go out.
    ASSERT_TRUE(Window.Save());
    // A copy this time, because the fill changes the session's map.
    const EditMap first = Window.Session().Set().Stages[0].Map->Cells;
    Action("ToolFill")->trigger();
    Key(Qt::Key_3);
    Drag({10, 10}, {10, 10});
    Action("AddStage")->trigger();
    EXPECT_EQ(Window.Session().Set().Stages.size(), 2u);
    EXPECT_TRUE(Window.isWindowModified());
    // Two undos answer two edits: the fill is one step, however many cells it changed.
    Action("Undo")->trigger();
    Action("Undo")->trigger();
    EXPECT_EQ(Window.Session().Set().Stages.size(), 1u);
    EXPECT_EQ(Window.Session().Set().Stages[0].Map->Cells, first);
    EXPECT_FALSE(Window.isWindowModified());
}

// A set of two stages: one cleared at once, the goal lying on the arm's circle, and one whose
// goal lies too far for its time.
std::string WriteCheckSet(const TempDir& dir)
{
    auto turn = BlankMap(29, 33);
    // The goal lies two cells up and two to the right of the start, 20 pixels each way, so the
    // centres are about 28.3 pixels apart and the circle of radius 30 crosses the goal's cell.
    turn[14][15] = '8';
    turn[12][17] = '9';
    dir.Write("turn.map", JoinMap(turn));
    auto far = BlankMap(29, 33);
    // Start and goal are 28 cells apart, 280 pixels, against an arm of 30.
    far[14][2] = '8';
    far[14][30] = '9';
    dir.Write("far.map", JoinMap(far));
    return dir.Write(
        "check.sts",
        StageSetText({Stage({{"FileName", "turn.map"}, {"Radius", "30"}}),
                      Stage({{"FileName", "far.map"}, {"Radius", "30"}, {"Time", "5"}})}));
}

TEST_F(EditorWindowTest, CheckAllRunsInTheBackgroundAndFillsThePars)
{
    ASSERT_TRUE(Window.OpenSet(Q(WriteCheckSet(Dir))));
    Window.CheckAllStages();
    EXPECT_TRUE(Window.Checking());
    EXPECT_FALSE(Action("Check")->isEnabled());
    // The window goes on working meanwhile.
    ASSERT_TRUE(SpinUntil([&] { return !Window.Checking(); }, 120000));
    EXPECT_EQ(Window.ParText(0), QStringLiteral("99 (2 frames)"));
    // ParText counts stages from 0 but the verdict's text from 1, so this is the stage called
    // "Stage 2" below.
    EXPECT_EQ(Window.ParText(1), QStringLiteral("not clearable"));
    EXPECT_TRUE(Window.VerdictText().startsWith(QStringLiteral("Stage 2 is not clearable")))
        << Window.VerdictText().toStdString();

    Window.SelectStage(0);
    Window.CheckCurrentStage();
    ASSERT_TRUE(SpinUntil([&] { return !Window.Checking(); }, 120000));
    EXPECT_TRUE(Window.VerdictText().startsWith(
        QStringLiteral("Stage 1 is clearable: best score 99 in 2 frames; the search was complete")))
        << Window.VerdictText().toStdString();
    EXPECT_TRUE(Action("Watch")->isEnabled());
    // The plan's path of the tip: one point a frame.
    Action("Watch")->trigger();
    // The launch is a list with the program first; its length is asserted before it is indexed.
    ASSERT_EQ(Window.LastLaunch().size(), 4);
    EXPECT_EQ(Window.LastLaunch()[1], QStringLiteral("--replay"));
    // Neither the check nor the replay may enter its score in the set as a high score.
    EXPECT_EQ(Window.Session().Set().Stages[0].Value(StageKey::HighScore), "");
}

TEST_F(EditorWindowTest, ACancelledCheckIsUnknown)
{
    for (const auto& entry : std::filesystem::directory_iterator(ROTAVEX_BUNDLED_STAGES))
        std::filesystem::copy_file(entry.path(), Dir.Path() + entry.path().filename().string());
    ASSERT_TRUE(Window.OpenSet(Q(Dir.Path() + "rotavex.sts")));
    Window.SelectStage(8); // a labyrinth of small cells: no quick verdict
    Window.CheckCurrentStage();
    // Had the check ended already, there would be nothing left to cancel.
    ASSERT_TRUE(Window.Checking());
    Window.CancelCheck();
    // The test does not count on the check having ended when CancelCheck returns.
    ASSERT_TRUE(SpinUntil([&] { return !Window.Checking(); }));
    // Cancelled before or after a first plan: either way no verdict is final.
    EXPECT_TRUE(Window.VerdictText().contains(QStringLiteral("the search was cancelled")))
        << Window.VerdictText().toStdString();
    // Without a plan nothing is known of the score; with one, its score is only a lower bound,
    // hence "or more".
    EXPECT_TRUE(Window.ParText(8) == QStringLiteral("unknown") ||
                Window.ParText(8).endsWith(QStringLiteral(" or more")))
        << Window.ParText(8).toStdString();
}

TEST_F(EditorWindowTest, PlayStartsTheGameOnACopyAtTheStage)
{
    ASSERT_TRUE(Window.OpenSet(Q(WriteCheckSet(Dir))));
    Window.SelectStage(1);
    Action("Play")->trigger();
    const QStringList launch = Window.LastLaunch();
    ASSERT_EQ(launch.size(), 4);
    EXPECT_TRUE(launch[0].endsWith(QStringLiteral("/rotavex")));
    EXPECT_EQ(launch[1], QStringLiteral("--stage"));
    EXPECT_EQ(launch[2], QStringLiteral("2"));
    // Not the set itself: the game's high scores go to the copy.
    EXPECT_NE(launch[3], Q(Dir.Path() + "check.sts"));
    EXPECT_TRUE(launch[3].endsWith(QStringLiteral("/set.sts")));
    // Its runs stay beside the copy, which ends with the game, not among the player's.
    EXPECT_EQ(Window.LastLaunchDataHome() + QStringLiteral("/set.sts"), launch[3]);
}

TEST_F(EditorWindowTest, BadSetsOpenWithTheGamesMessages)
{
    Dir.Write("map.txt", MapText(LargeBlockSize, {{1, 1, '8'}}));
    const std::string path = Dir.Write("bad.sts", StageSetText({Stage({{"Radius", "0"}})}));
    // A bad value does not keep the set from opening: it is told once and the stage stays in the
    // session.
    ASSERT_TRUE(Window.OpenSet(Q(path)));
    ASSERT_EQ(Prompts.Told.size(), 1);
    EXPECT_EQ(Prompts.Told[0].toStdString(),
              "Stage 1 of the stage set \"" + path +
                  "\" cannot be loaded: its \"Radius\" value 0 is not greater than 0.");
    EXPECT_EQ(Window.Session().Set().Stages.size(), 1u);

    // A missing file, by contrast, makes OpenSet fail; its message comes after the earlier one,
    // hence back().
    EXPECT_FALSE(Window.OpenSet(Q(Dir.Path() + "none.sts")));
    EXPECT_TRUE(Prompts.Told.back().endsWith(QStringLiteral("there is no such file.")));
}

TEST(StageNamePreviewTest, SaysWhenANameNeedsMoreThanThePanelsTwoLines)
{
    StageNamePreview preview;
    struct Case {
        const char* Name;
        bool Overflows;
    };
    // The long names cover both text with spaces and a single run without any.
    const Case cases[] = {
        {"はじめの一歩 First Steps", false}, // a name of the bundled set
        {"Short", false},
        {"はじめの一歩 First Steps and then a good many more words", true},
        {"ジグザグジグザグジグザグジグザグ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The names hold UTF-8 bytes; read as Latin-1, each Japanese character would become three
        // others and change the width measured.
        preview.ShowName(QString::fromUtf8(c.Name));
        EXPECT_EQ(preview.Overflows(), c.Overflows);
    }
}

} // namespace
} // namespace rotavex::testing
