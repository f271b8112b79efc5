// SPDX-License-Identifier: GPL-3.0-or-later
// LoadStage: a usable stage becomes current in full; an unusable one changes nothing.
#include "game/StageLoading.h"

#include "fakes/Fakes.h"
#include "fakes/StageSets.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace rotavex {
namespace {

using testing::MapCell;
using testing::MapText;
using testing::Stage;
using testing::StageKeys;

const std::vector<std::string> StageMusicCommands(const std::string& file)
{
    return {"stop midifile ", "close midifile", "open " + file + " type sequencer alias midifile"};
}

// What a refused stage must leave exactly as it was.
struct GameSnapshot {
    std::vector<std::string> PanelTexts;
    std::string MapFileName, BgFileName;
    std::int32_t StageTime, BlockSize, BgmNumber, StartRadius, PivotX, PivotY;
    StageGrid Map;
    QImage Surface;
    std::filesystem::path CurrentDir;

    static GameSnapshot Of(const Game& game)
    {
        const Controls& ui = game.Ui;
        return {{ui.StageName.Text, ui.Stage.Text, ui.HighScore.Text, ui.Score.Text,
                 ui.RemnantTime.Text},
                game.Stage.MapFileName,
                game.Stage.BgFileName,
                game.Stage.StageTime,
                game.Stage.BlockSize,
                game.Stage.BgmNumber,
                game.Play.StartRadius,
                game.Play.PivotX,
                game.Play.PivotY,
                game.StageMap,
                game.Surface.copy(),
                std::filesystem::current_path()};
    }
};

class LoadStageTest : public ::testing::Test {
protected:
    void WriteSet(const std::vector<StageKeys>& stages)
    {
        m_setPath = f.WriteFile("set.sts", testing::StageSetText(stages));
        testing::UseStageSet(f.G, m_setPath, static_cast<std::int32_t>(stages.size()));
    }
    std::string Refusal(std::int32_t n, const std::string& problem) const
    {
        return "Stage " + std::to_string(n) + " of the stage set \"" + m_setPath +
               "\" cannot be loaded: " + problem;
    }

    testing::GameFixture f;
    Game& g = f.G;
    std::string m_setPath;
};

TEST_F(LoadStageTest, LoadsSettingsPanelMusicAndMap)
{
    f.WriteFile("map.txt", MapText(LargeBlockSize, {{2, 3, '8'}, {0, 0, '1'}, {28, 32, '9'}}));
    WriteSet(
        {Stage(
             {{"StageName", "First"}, {"Time", "100"}, {"Radius", "30"}, {"BG", ""}, {"BGM", "3"}}),
         Stage({{"StageName", "Second"}, {"Time", "250"}, {"Radius", "45"}, {"BGM", "7"}})});
    g.Play.ItemCount = 4;
    std::filesystem::current_path("/");

    ASSERT_TRUE(LoadStage(g, 2));

    EXPECT_EQ(f.Messages.Texts, std::vector<std::string>{});
    EXPECT_EQ(g.Stage.MapFileName, "map.txt");
    EXPECT_EQ(g.Stage.StageTime, 250);
    EXPECT_EQ(g.Play.StartRadius, 45);
    EXPECT_EQ(g.Stage.BlockSize, LargeBlockSize);
    EXPECT_EQ(g.Stage.BgFileName, "");
    EXPECT_EQ(g.Stage.BgmNumber, 7);
    EXPECT_EQ(g.Ui.StageName.Text, "Second");
    EXPECT_EQ(g.Ui.Stage.Text, "2");
    EXPECT_EQ(g.Ui.HighScore.Text, "0");
    EXPECT_EQ(g.Ui.Score.Text, "0");
    EXPECT_EQ(g.Ui.RemnantTime.Text, "250");
    EXPECT_EQ(f.Music.Commands, StageMusicCommands("Bgm7.mid"));
    // Music files are opened relative to the program directory.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(f.Dir.Path()).parent_path());
    EXPECT_EQ(g.StageMap.Cell(0, 0), CellWallB);
    EXPECT_EQ(g.StageMap.Cell(0, 1), CellEmpty);
    EXPECT_EQ(g.StageMap.Cell(28, 32), CellGoal);
    // Drawn: the pivot is on the start cell and the item count starts again.
    EXPECT_EQ(g.Play.PivotX, 104 + 30 + 5);
    EXPECT_EQ(g.Play.PivotY, 20 + 5);
    EXPECT_EQ(g.Play.ItemCount, 0);
    EXPECT_EQ(QColor(g.Surface.pixel(105, 1)), QColor(255, 0, 255));
}

TEST_F(LoadStageTest, MusicIsSwitchedWhateverTheMusicOption)
{
    f.WriteFile("map.txt", MapText(LargeBlockSize));
    WriteSet({Stage({{"BGM", "12"}})});
    for (const bool musicOn : {true, false}) {
        SCOPED_TRACE(musicOn);
        g.Ui.Menus.mnuBGM.Checked = musicOn;
        f.Music.Commands.clear();
        ASSERT_TRUE(LoadStage(g, 1));
        EXPECT_EQ(f.Music.Commands, StageMusicCommands("Bgm12.mid"));
    }
}

TEST_F(LoadStageTest, TimeLeftIsDoubledOnlyOnEasy)
{
    f.WriteFile("map.txt", MapText(LargeBlockSize));
    struct Case {
        const char* Time;
        bool Hard, Normal, Easy;
        const char* Expected;
    };
    const Case cases[] = {
        {"100", false, false, true, "200"},
        {"100", false, true, false, "100"},
        {"100", true, false, false, "100"},
        {"1073741823", false, false, true, "2147483646"}, // the largest time Easy can double
        {"-20", false, false, true, "-40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Time) + (c.Easy ? " easy" : ""));
        WriteSet({Stage({{"Time", c.Time}})});
        g.Ui.Menus.mnuDifHard.Checked = c.Hard;
        g.Ui.Menus.mnuDifNormal.Checked = c.Normal;
        g.Ui.Menus.mnuDifEasy.Checked = c.Easy;
        ASSERT_TRUE(LoadStage(g, 1));
        EXPECT_EQ(g.Ui.RemnantTime.Text, c.Expected);
    }
}

TEST_F(LoadStageTest, CellsAreSmallOnlyForExactlySmall)
{
    // Enough rows and columns for either cell size.
    f.WriteFile("map.txt", MapText(SmallBlockSize, {{57, 65, '9'}}));
    struct Case {
        std::optional<std::string> BlockSize;
        std::int32_t Expected;
    };
    const Case cases[] = {{"Small", SmallBlockSize}, {"  Small  ", SmallBlockSize},
                          {"small", LargeBlockSize}, {"SMALL", LargeBlockSize},
                          {"5", LargeBlockSize},     {std::nullopt, LargeBlockSize}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.BlockSize.value_or("(none)"));
        g.StageMap.Cell(57, 65) = CellWallA;
        WriteSet({Stage({{"BlockSize", c.BlockSize}})});
        ASSERT_TRUE(LoadStage(g, 1));
        EXPECT_EQ(g.Stage.BlockSize, c.Expected);
        // The last cell of a small stage is read only when the stage is small.
        EXPECT_EQ(g.StageMap.Cell(57, 65), c.Expected == SmallBlockSize ? CellGoal : CellWallA);
    }
}

TEST_F(LoadStageTest, HighScoreShowsTheStoredTextOrZero)
{
    f.WriteFile("map.txt", MapText(LargeBlockSize));
    struct Case {
        std::optional<std::string> Stored;
        const char* Expected;
    };
    const Case cases[] = {{std::nullopt, "0"}, {"", "0"}, {"150", "150"}, {"0150", "0150"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored.value_or("(none)"));
        g.Ui.HighScore.Text = "999";
        WriteSet({Stage({{"HighScore", c.Stored}})});
        ASSERT_TRUE(LoadStage(g, 1));
        EXPECT_EQ(g.Ui.HighScore.Text, c.Expected);
    }
}

TEST_F(LoadStageTest, StageNameIsShownDecoded)
{
    f.WriteFile("map.txt", MapText(LargeBlockSize));
    struct Case {
        std::string Stored;
        std::string Expected;
    };
    const Case cases[] = {
        {"\x83\x58\x83\x65\x81\x5b\x83\x57", "ステージ"}, // Shift-JIS
        {"ステージ", "ステージ"},                         // UTF-8
        {"", ""},
    };
    for (const Case& c : cases) {
        WriteSet({Stage({{"StageName", c.Stored}})});
        ASSERT_TRUE(LoadStage(g, 1));
        EXPECT_EQ(g.Ui.StageName.Text, c.Expected);
    }
}

TEST_F(LoadStageTest, MapNameIsTakenInTheSetsDirectory)
{
    f.WriteFile("maps/stage.txt", MapText(LargeBlockSize, {{0, 0, '9'}}));
    f.WriteFile("abs/map.txt", MapText(LargeBlockSize, {{0, 0, '8'}}));
    struct Case {
        const char* FileName;
        std::int32_t Expected;
    };
    const Case cases[] = {
        {"maps\\stage.txt", CellGoal}, // a backslash is a separator
        {"Maps/STAGE.TXT", CellGoal},  // sets made without letter case in file names
        {"/abs/map.txt", CellStart},   // a full path is still below the set's directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.FileName);
        WriteSet({Stage({{"FileName", c.FileName}})});
        ASSERT_TRUE(LoadStage(g, 1)) << ::testing::PrintToString(f.Messages.Texts);
        EXPECT_EQ(g.StageMap.Cell(0, 0), c.Expected);
    }
}

TEST_F(LoadStageTest, LargeCellsKeepTheOuterCellsOfAnEarlierSmallStage)
{
    std::string allWallB;
    for (int row = 0; row < MapRows; ++row)
        allWallB += std::string(MapColumns, '1') + "\r\n";
    f.WriteFile("small.txt", allWallB);
    f.WriteFile("large.txt", MapText(LargeBlockSize));
    WriteSet({Stage({{"FileName", "small.txt"}, {"BlockSize", "Small"}}),
              Stage({{"FileName", "large.txt"}})});
    ASSERT_TRUE(LoadStage(g, 1));
    ASSERT_TRUE(LoadStage(g, 2));
    for (int row = 0; row < MapRows; ++row) {
        for (int column = 0; column < MapColumns; ++column) {
            const bool inStage = row < 29 && column < 33;
            ASSERT_EQ(g.StageMap.Cell(row, column), inStage ? CellEmpty : CellWallB)
                << row << "," << column;
        }
    }
}

TEST_F(LoadStageTest, UnusableStageIsRefusedAndChangesNothing)
{
    f.WriteFile("map.txt", MapText(LargeBlockSize, {{1, 1, '8'}, {3, 3, '2'}}));
    f.WriteFile("sub/placeholder", "");
    std::string twelveLines;
    for (int row = 0; row < 12; ++row)
        twelveLines += std::string(33, '0') + "\r\n";
    const std::string largeMap = MapText(LargeBlockSize);

    struct Case {
        const char* Name;
        StageKeys Keys;                  // of stage 2
        std::optional<std::string> Map2; // the bytes of map2.txt, when there is one
        std::string Problem;
        std::int32_t Stage = 2;
    };
    const std::string dir = f.Dir.Path();
    const Case cases[] = {
        {"no section", Stage(), {}, "the stage set has no section [Stage3].", 3},
        {"time not a number",
         Stage({{"Time", "abc"}}),
         {},
         "its \"Time\" value \"abc\" is not a number."},
        {"time in Shift-JIS",
         Stage({{"Time", "\x82\xa0"}}),
         {},
         "its \"Time\" value \"あ\" is not a number."},
        {"no time", Stage({{"Time", std::nullopt}}), {}, "it has no \"Time\" value."},
        {"empty time", Stage({{"Time", ""}}), {}, "it has no \"Time\" value."},
        {"time too large to double",
         Stage({{"Time", "1500000000"}}),
         {},
         "its \"Time\" value 1500000000 is too large."},
        {"time just too large to double",
         Stage({{"Time", "1073741824"}}),
         {},
         "its \"Time\" value 1073741824 is too large."},
        {"time too small to double",
         Stage({{"Time", "-1500000000"}}),
         {},
         "its \"Time\" value -1500000000 is too small."},
        {"time beyond 32 bits",
         Stage({{"Time", "99999999999"}}),
         {},
         "its \"Time\" value 99999999999 is too large."},
        {"no radius", Stage({{"Radius", std::nullopt}}), {}, "it has no \"Radius\" value."},
        {"negative radius",
         Stage({{"Radius", "-5"}}),
         {},
         "its \"Radius\" value -5 is not greater than 0."},
        {"zero radius",
         Stage({{"Radius", "0"}}),
         {},
         "its \"Radius\" value 0 is not greater than 0."},
        {"music not a number",
         Stage({{"BGM", "x"}}),
         {},
         "its \"BGM\" value \"x\" is not a number."},
        {"no music", Stage({{"BGM", std::nullopt}}), {}, "it has no \"BGM\" value."},
        {"first problem in key order",
         Stage({{"Time", "abc"}, {"Radius", "0"}}),
         {},
         "its \"Time\" value \"abc\" is not a number."},
        {"empty map name",
         Stage({{"FileName", ""}}),
         {},
         "it names no map file (\"FileName\" is empty)."},
        {"no map name",
         Stage({{"FileName", std::nullopt}}),
         {},
         "it names no map file (\"FileName\" is empty)."},
        {"missing map",
         Stage({{"FileName", "nomap.txt"}}),
         {},
         "the map file \"" + dir + "nomap.txt\" cannot be read: No such file or directory."},
        {"map is a folder",
         Stage({{"FileName", "sub"}}),
         {},
         "the map file \"" + dir + "sub\" cannot be read: Is a directory."},
        {"short map", Stage({{"FileName", "map2.txt"}}), twelveLines,
         "the map file \"" + dir +
             "map2.txt\" has 12 lines, but a stage with 10-pixel cells "
             "needs 29."},
        {"large map for small cells", Stage({{"FileName", "map2.txt"}, {"BlockSize", "Small"}}),
         largeMap,
         "the map file \"" + dir +
             "map2.txt\" has 29 lines, but a stage with 5-pixel cells "
             "needs 58."},
        {"empty map", Stage({{"FileName", "map2.txt"}}), "",
         "the map file \"" + dir +
             "map2.txt\" has 0 lines, but a stage with 10-pixel cells "
             "needs 29."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Map2) f.WriteFile("map2.txt", *c.Map2);
        WriteSet({Stage({{"StageName", "Good"},
                         {"Time", "77"},
                         {"Radius", "20"},
                         {"BGM", "5"},
                         {"HighScore", "12"}}),
                  c.Keys});
        ASSERT_TRUE(LoadStage(g, 1));
        g.Play.PivotX = 300; // as a game in progress leaves it
        f.Messages.Texts.clear();
        f.Music.Commands.clear();
        const GameSnapshot before = GameSnapshot::Of(g);

        EXPECT_FALSE(LoadStage(g, c.Stage));

        EXPECT_EQ(f.Messages.Texts, std::vector<std::string>{Refusal(c.Stage, c.Problem)});
        EXPECT_EQ(f.Music.Commands, std::vector<std::string>{});
        const GameSnapshot after = GameSnapshot::Of(g);
        EXPECT_EQ(after.PanelTexts, before.PanelTexts);
        EXPECT_EQ(after.MapFileName, before.MapFileName);
        EXPECT_EQ(after.BgFileName, before.BgFileName);
        EXPECT_EQ(std::tie(after.StageTime, after.BlockSize, after.BgmNumber, after.StartRadius,
                           after.PivotX, after.PivotY),
                  std::tie(before.StageTime, before.BlockSize, before.BgmNumber, before.StartRadius,
                           before.PivotX, before.PivotY));
        EXPECT_TRUE(after.Map == before.Map);
        EXPECT_TRUE(after.Surface == before.Surface);
        EXPECT_EQ(after.CurrentDir, before.CurrentDir);
        std::filesystem::remove(dir + "map2.txt");
    }
}

} // namespace
} // namespace rotavex
