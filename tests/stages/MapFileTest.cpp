// SPDX-License-Identifier: GPL-3.0-or-later
// Map files: which cell value each character gives, and which lines and characters count.
#include "stages/MapFile.h"

#include "fakes/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace rotavex {
namespace {

// A value no map character gives, to see which cells the parser wrote.
constexpr std::int32_t Untouched = 42;

// Gives the parser a grid full of the marker value, so a cell it skips stays distinguishable from
// one it sets to 0.
StageGrid UntouchedGrid()
{
    StageGrid grid;
    grid.Fill(Untouched);
    return grid;
}

// Collects the first count cells of a row, so that a failed comparison prints them together.
std::vector<std::int32_t> Row(const StageGrid& grid, int row, int count)
{
    std::vector<std::int32_t> cells;
    cells.reserve(static_cast<std::size_t>(count));
    for (int column = 0; column < count; ++column)
        cells.push_back(grid.Cell(row, column));
    return cells;
}

TEST(MapParsing, CharactersOfTheFirstRowGiveTheirCellValues)
{
    struct Case {
        const char* Name;
        std::string Bytes;
        std::vector<std::int32_t> Expected; // the first cells of row 0
    };
    // Some literals are split after their hex escapes because an escape takes in every hex digit
    // that follows: a directly joined 8 would become part of the last byte. The expected lists
    // also cover padding: "12" gives 1, 2 and then zeros, not the marker, so the parser itself
    // fills the rest of the row.
    const Case cases[] = {
        {"space and digits", " 0123456789", {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"tab, letters and punctuation are wall A", "\tAz#-8", {0, 0, 0, 0, 0, 8}},
        {"a Shift-JIS double-byte character is one cell",
         "\x82\xa0"
         "8 9",
         {0, 8, -1, 9}},
        {"a UTF-8 multi-byte character is one cell",
         "\xe3\x81\x82"
         "8 9",
         {0, 8, -1, 9}},
        {"a full-width digit is wall A",
         "\xef\xbc\x98"
         "8",
         {0, 8}},
        {"a UTF-8 byte-order mark is not a cell",
         "\xef\xbb\xbf"
         "8 9",
         {8, -1, 9}},
        {"bytes that are neither UTF-8 nor Shift-JIS are one wall each",
         "\xff\xff"
         "8",
         {0, 0, 8}},
        {"a short line is wall A to its end", "12", {1, 2, 0, 0, 0}},
        {"an empty line is a row of wall A", "\r\n9", {0, 0, 0}},
        {"a lone CR inside a line is a character", "1\r2\n", {1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StageGrid grid = UntouchedGrid();
        ParseMap(c.Bytes, LargeBlockSize, grid);
        // The length of the expected list decides how many cells are compared; cells beyond it are
        // not checked in that case.
        EXPECT_EQ(Row(grid, 0, static_cast<int>(c.Expected.size())), c.Expected);
    }
}

TEST(MapParsing, CrLfAndLfLineEndsGiveTheSameMap)
{
    StageGrid withCrLf = UntouchedGrid();
    StageGrid withLf = UntouchedGrid();
    // Three lines: one with cells, an empty one and " 29". The line end after the last one does
    // not start a fourth.
    const MapParse crLf = ParseMap("8 1\r\n\r\n 29\r\n", LargeBlockSize, withCrLf);
    const MapParse lf = ParseMap("8 1\n\n 29\n", LargeBlockSize, withLf);
    EXPECT_EQ(withCrLf, withLf);
    EXPECT_EQ(crLf.LinesRead, 3);
    EXPECT_EQ(lf.LinesRead, 3);
    EXPECT_EQ(Row(withLf, 2, 4), (std::vector<std::int32_t>{-1, 2, 9, 0}));
}

TEST(MapParsing, LinesAreCountedUpToTheRowsTheStageNeeds)
{
    struct Case {
        std::string Bytes;
        int Expected;
    };
    // A line end closes a line and does not open another, so "1\n2" and "1\n2\n" both count 2,
    // while one more "\n" adds an empty third line. Counting stops at the rows the stage needs: 40
    // empty lines give 29 with large cells.
    const Case cases[] = {
        {"", 0},
        {"\n", 1},
        {"1", 1},
        {"1\n2", 2},
        {"1\n2\n", 2},
        {"1\n2\n\n", 3},
        {std::string(40, '\n'), 29},
    };
    for (const Case& c : cases) {
        // Prints the text with its line ends escaped, so the cases stay readable in a failure
        // message.
        SCOPED_TRACE(::testing::PrintToString(c.Bytes));
        StageGrid grid{};
        EXPECT_EQ(ParseMap(c.Bytes, LargeBlockSize, grid).LinesRead, c.Expected);
    }
}

TEST(MapParsing, OnlyTheStagesRowsAndColumnsAreWritten)
{
    struct Case {
        std::int32_t BlockSize;
        int Rows, Columns;
    };
    for (const Case c : {Case{LargeBlockSize, 29, 33}, Case{SmallBlockSize, 58, 66}}) {
        SCOPED_TRACE(c.BlockSize);
        // More lines and longer lines than any stage reads.
        std::string bytes;
        // 70 lines of 80 characters exceed both sizes, 29 x 33 and 58 x 66, so the parser has to
        // cut off rows as well as columns.
        for (int row = 0; row < 70; ++row)
            bytes += std::string(80, '9') + "\r\n";
        StageGrid grid = UntouchedGrid();
        const MapParse parse = ParseMap(bytes, c.BlockSize, grid);
        EXPECT_EQ(parse.LinesRead, c.Rows);
        for (int row = 0; row < MapRows; ++row) {
            for (int column = 0; column < MapColumns; ++column) {
                const bool inStage = row < c.Rows && column < c.Columns;
                // Visits the whole grid whatever the cell size: with large cells, row 29 and
                // column 33 onwards must still hold 42. ASSERT stops at the first wrong cell
                // instead of reporting thousands.
                ASSERT_EQ(grid.Cell(row, column), inStage ? 9 : Untouched) << row << "," << column;
            }
        }
    }
}

TEST(MapParsing, TheCodePageIsChosenForTheWholeFile)
{
    // Row 0 alone would be valid UTF-8 (one character before the "8"), but row 1 is Shift-JIS,
    // so the whole file is read as Shift-JIS, in which row 0 holds two half-width characters.
    StageGrid grid = UntouchedGrid();
    ParseMap("\xc3\xa9"
             "8\r\n"
             "\x83\x58"
             "9\r\n",
             LargeBlockSize, grid);
    // Read as UTF-8 the row would begin 0, 8; the extra wall shows that the second line decided
    // how the first was read.
    EXPECT_EQ(Row(grid, 0, 3), (std::vector<std::int32_t>{0, 0, 8}));
    // The two bytes before the 9 form one character, hence one wall and not two.
    EXPECT_EQ(Row(grid, 1, 2), (std::vector<std::int32_t>{0, 9}));
}

TEST(MapFileReading, RefusesFilesThatCannotBeReadOrAreTooShort)
{
    testing::TempDir dir;
    dir.Write("short.txt", "1\r\n2\r\n3\r\n");
    dir.Write("one.txt", "1");
    // Makes "sub" a directory, for the case that tries to read a directory as a map.
    dir.Write("sub/inner.txt", "1");
    struct Case {
        std::string Name;
        std::int32_t BlockSize;
        std::string Reason;
    };
    // The reason after "cannot be read" is the system's own error text. For short files the
    // wording follows the count, "1 line" but "3 lines", and the needed rows follow the cell size.
    const Case cases[] = {
        {"missing.txt", LargeBlockSize, "cannot be read: No such file or directory"},
        {"sub", LargeBlockSize, "cannot be read: Is a directory"},
        {"short.txt", LargeBlockSize, "has 3 lines, but a stage with 10-pixel cells needs 29"},
        {"one.txt", SmallBlockSize, "has 1 line, but a stage with 5-pixel cells needs 58"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StageGrid grid{};
        std::string reason;
        EXPECT_FALSE(ReadMapFile(dir.Path() + c.Name, c.BlockSize, grid, reason));
        EXPECT_EQ(reason, c.Reason);
    }
}

TEST(MapFileReading, ReadsAFileOfExactlyTheRowsNeeded)
{
    testing::TempDir dir;
    std::string bytes;
    // Exactly 29 rows of 33 characters, the smallest map accepted for large cells. Only the last
    // row holds goals, so the two corners checked below show that both the first and the last row
    // were read.
    for (int row = 0; row < 29; ++row)
        bytes += std::string(33, row == 28 ? '9' : ' ') + "\r\n";
    const std::string path = dir.Write("map.txt", bytes);
    StageGrid grid{};
    std::string reason;
    ASSERT_TRUE(ReadMapFile(path, LargeBlockSize, grid, reason)) << reason;
    EXPECT_EQ(grid.Cell(0, 0), CellEmpty);
    EXPECT_EQ(grid.Cell(28, 32), CellGoal);
}

} // namespace
} // namespace rotavex
