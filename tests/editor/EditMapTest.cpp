// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditMap.h"
#include "editor/MapWarnings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace rotavex::testing {
namespace {

// A map of 10-pixel cells whose top-left corner is drawn by the lines given; the rest is free.
EditMap Drawn(const std::vector<std::string>& lines, std::int32_t blockSize = LargeBlockSize)
{
    std::string text;
    for (int row = 0; row < RowsFor(blockSize); ++row) {
        std::string line =
            row < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(row)] : "";
        line.resize(static_cast<std::size_t>(ColumnsFor(blockSize)), ' ');
        text += line + "\r\n";
    }
    return MapFromText(text, blockSize);
}

// The top-left rows x columns of the map as map-file characters.
std::vector<std::string> Corner(const EditMap& map, int rows, int columns)
{
    std::vector<std::string> lines;
    const std::string text = MapText(map);
    for (int row = 0; row < rows; ++row) {
        const std::size_t start = FlatIndex(row, 0, map.Columns() + 2);
        lines.push_back(text.substr(start, static_cast<std::size_t>(columns)));
    }
    return lines;
}

const std::vector<std::string> Before = {
    "      ", " 00   ", " 0  2 ", " 0000 ", "      ",
};

struct ToolCase {
    const char* Name;
    std::function<CellChanges(const EditMap&)> Tool;
    std::vector<std::string> After;
    bool Local = true; // no cell outside the corner changes
};

const ToolCase ToolCases[] = {
    {"pencil stroke with a gap between the mouse's points",
     [](const EditMap& m) {
         std::vector<CellPos> cells = LineCells({0, 0}, {0, 3});
         const std::vector<CellPos> more = LineCells({0, 3}, {2, 5});
         cells.insert(cells.end(), more.begin(), more.end());
         return Paint(m, cells, 1);
     },
     {"1111  ", " 00 1 ", " 0  21", " 0000 ", "      "}},
    {"diagonal line",
     [](const EditMap& m) {
         return Paint(m, LineCells({4, 0}, {0, 4}), 9);
     },
     {"    9 ", " 009  ", " 09 2 ", " 9000 ", "9     "}},
    {"rectangle outline",
     [](const EditMap& m) {
         return Paint(m, RectangleCells({4, 5}, {1, 2}, false), 3);
     },
     {"      ", " 03333", " 03 23", " 03003", "  3333"}},
    {"filled rectangle",
     [](const EditMap& m) {
         return Paint(m, RectangleCells({0, 4}, {2, 5}, true), 0);
     },
     {"    00", " 00 00", " 0  00", " 0000 ", "      "}},
    {"flood fill inside the wall stays inside",
     [](const EditMap& m) {
         return Paint(m, FloodCells(m, {1, 1}), 1);
     },
     {"      ", " 11   ", " 1  2 ", " 1111 ", "      "}},
    {"flood fill of free space goes round the wall",
     [](const EditMap& m) {
         return Paint(m, FloodCells(m, {2, 2}), 7);
     },
     // The free space inside the wall's bend joins the outside above it: the whole field.
     {"777777", "700777", "707727", "700007", "777777"},
     false},
    {"paste of a copied patch",
     [](const EditMap& m) {
         return PastePatch(m, CopyPatch(m, {1, 1}, {2, 2}), {3, 4});
     },
     {"      ", " 00   ", " 0  2 ", " 00000", "    0 "}},
    {"moving a selection leaves free cells behind",
     [](const EditMap& m) {
         return MovePatch(m, {2, 4}, {2, 4}, {-2, 1});
     },
     {"     2", " 00   ", " 0    ", " 0000 ", "      "}},
    {"overlapping move",
     [](const EditMap& m) {
         return MovePatch(m, {1, 1}, {3, 2}, {0, 1});
     },
     {"      ", "  00  ", "  0 2 ", "  000 ", "      "}},
};

TEST(EditTools, EachToolGivesItsMapAndUndoGivesBackTheFirst)
{
    for (const ToolCase& c : ToolCases) {
        SCOPED_TRACE(c.Name);
        EditMap map = Drawn(Before);
        const EditMap first = map;
        const CellChanges changes = c.Tool(map);
        ApplyChanges(map, changes);
        std::vector<std::string> want = c.After;
        for (std::string& line : want)
            line.resize(6, ' ');
        EXPECT_EQ(Corner(map, 5, 6), want);
        if (c.Local) {
            EXPECT_EQ(Corner(map, 8, 10)[6], std::string(10, ' '));
        }
        RevertChanges(map, changes);
        EXPECT_EQ(map, first);
    }
}

TEST(EditTools, PaintListsOnlyCellsThatChangeOnce)
{
    const EditMap map = Drawn(Before);
    const CellChanges changes = Paint(map, {{1, 1}, {1, 1}, {0, 0}, {-1, 3}, {1, 40}}, 0);
    ASSERT_EQ(changes.size(), 1u); // (1, 1) is wall already; the last two lie outside
    EXPECT_EQ(changes[0].Cell, (CellPos{0, 0}));
    EXPECT_EQ(changes[0].Before, CellEmpty);
}

TEST(MapText, ExactSizeWithCrLfAndReadsBackAsItself)
{
    for (const std::int32_t blockSize : {LargeBlockSize, SmallBlockSize}) {
        SCOPED_TRACE(blockSize);
        EditMap map(blockSize, CellEmpty);
        for (std::int32_t value = 0; value <= 9; ++value)
            map.Set({value, value + 1}, value);
        const std::string text = MapText(map);
        EXPECT_EQ(text.size(), FlatIndex(RowsFor(blockSize), 0, ColumnsFor(blockSize) + 2));
        EXPECT_EQ(text.substr(static_cast<std::size_t>(ColumnsFor(blockSize)), 2), "\r\n");
        EXPECT_EQ(MapFromText(text, blockSize), map);
    }
}

TEST(CellSize, SplittingThenMergingGivesTheMapBack)
{
    const EditMap large = Drawn({"08 ", "192", "345"});
    const EditMap small = SplitCells(large);
    EXPECT_EQ(small.BlockSize(), SmallBlockSize);
    EXPECT_EQ(Corner(small, 4, 6),
              (std::vector<std::string>{"0088  ", "0088  ", "119922", "119922"}));
    const MergedMap merged = MergeCells(small);
    EXPECT_EQ(merged.Map, large);
    EXPECT_EQ(merged.LostCells, 0);
}

TEST(CellSize, MergingKeepsStartAndGoalAndCountsLostDetail)
{
    // Four 2 x 2 blocks: a start in free space, a goal beside walls, three walls and an item,
    // and a tie of two walls B and two items.
    const EditMap small = Drawn({"8 900011", "  002022"}, SmallBlockSize);
    const MergedMap merged = MergeCells(small);
    EXPECT_EQ(Corner(merged.Map, 1, 4), (std::vector<std::string>{"8901"}));
    EXPECT_EQ(merged.LostCells, 4);
}

TEST(MapWarnings, StartsGoalAndTheStartTheGameUses)
{
    const MapWarnings none = FindWarnings(Drawn({"   "}), 30);
    EXPECT_TRUE(none.Starts.empty());
    EXPECT_FALSE(none.HasGoal);
    EXPECT_FALSE(UsedStart(none));

    // The game puts the pivot on the last start in row order: the lowest row, then rightmost.
    const MapWarnings two = FindWarnings(Drawn({" 8  8", "  8 ", "", " 9"}), 30);
    EXPECT_EQ(two.Starts.size(), 3u);
    EXPECT_TRUE(two.HasGoal);
    EXPECT_EQ(UsedStart(two), (CellPos{1, 2}));
    // Pivot at the centre of the cell, as the game places it: 5 pixels in for 10-pixel cells.
    EXPECT_EQ(PivotOnStart({1, 2}, LargeBlockSize).X, 25);
    EXPECT_EQ(PivotOnStart({0, 0}, SmallBlockSize).Y, 2);
}

TEST(MapWarnings, WallsThinnerThanTheTipsStepBetweenFreeCells)
{
    // At radius 30 the tip moves up to 30 * 0.1745 + 7 * 1.414, about 15.1 pixels, a frame: one
    // 10-pixel cell is thin, two are not. A wall against the field's edge has no far side.
    EXPECT_NEAR(LargestTipStep(30), 15.13, 0.01);
    const EditMap map = Drawn({"0 0 00  ", "0       ", "    1   ", "    1   "});
    const MapWarnings warnings = FindWarnings(map, 30);
    const std::vector<CellPos> thin = warnings.ThinWalls;
    const auto has = [&thin](CellPos cell) {
        return std::find(thin.begin(), thin.end(), cell) != thin.end();
    };
    EXPECT_TRUE(has({0, 2}));  // one cell across between free cells
    EXPECT_FALSE(has({0, 4})); // two cells across...
    EXPECT_FALSE(has({0, 5}));
    EXPECT_FALSE(has({0, 0})); // on the edge
    EXPECT_TRUE(has({2, 4}));  // wall B counts: one cell across, two down
    // A longer arm turns faster at the tip: the two-cell wall is thin at radius 100.
    const std::vector<CellPos> far = FindWarnings(map, 100).ThinWalls;
    EXPECT_NE(std::find(far.begin(), far.end(), CellPos{0, 4}), far.end());
}

} // namespace
} // namespace rotavex::testing
