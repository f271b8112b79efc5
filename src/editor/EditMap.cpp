// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditMap.h"

#include "stages/MapFile.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace rotavex {

namespace {

// Cells of a 10-pixel map per side of its 5-pixel cells.
constexpr int SplitFactor = LargeBlockSize / SmallBlockSize;
// Widened before multiplying because it serves as an array size: 2 x 2 = 4.
constexpr std::size_t FourCells = std::size_t{SplitFactor} * SplitFactor;

// Which of the tied values a merge keeps: the higher rank wins.
int MergeRank(std::int32_t value)
{
    // These ranks count only between values that occur equally often; a value with more cells wins
    // whatever its rank.
    switch (value) {
    case CellWallA: return 4;
    case CellWallB: return 3;
    case CellItem: return 2;
    case CellEmpty: return 0;
    default: return 1; // the plain cells
    }
}

} // namespace

int RowsFor(std::int32_t blockSize)
{
    return FieldHeight / blockSize;
}

int ColumnsFor(std::int32_t blockSize)
{
    return FieldWidth / blockSize;
}

// Any size other than SmallBlockSize counts as large, so the map has one of two shapes. The rows
// and columns are computed from the member m_blockSize, which must therefore stay declared before
// them. FlatIndex of row m_rows, column 0 is the cell count: 29 x 33 = 957 for large cells.
EditMap::EditMap(std::int32_t blockSize, std::int32_t fill)
    : m_blockSize(blockSize == SmallBlockSize ? SmallBlockSize : LargeBlockSize),
      m_rows(RowsFor(m_blockSize)), m_columns(ColumnsFor(m_blockSize)),
      m_cells(FlatIndex(m_rows, 0, m_columns), fill)
{}

EditMap EditMap::FromGrid(const StageGrid& grid, std::int32_t blockSize)
{
    EditMap map(blockSize, CellEmpty);
    for (int row = 0; row < map.m_rows; ++row) {
        for (int column = 0; column < map.m_columns; ++column)
            map.Set({row, column}, grid.Cell(row, column));
    }
    return map;
}

StageGrid EditMap::ToGrid() const
{
    StageGrid grid;
    // A map of large cells covers just 29 x 33 cells of the grid; without this the others would
    // keep whatever a new StageGrid holds.
    grid.Fill(CellEmpty);
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column)
            grid.Cell(row, column) = At({row, column});
    }
    return grid;
}

std::string MapText(const EditMap& map)
{
    std::string text;
    // The two extra characters per row are CR and LF: 29 x (33 + 2) = 1015 bytes for large cells.
    text.reserve(FlatIndex(map.Rows(), 0, map.Columns() + 2));
    for (int row = 0; row < map.Rows(); ++row) {
        for (int column = 0; column < map.Columns(); ++column) {
            const std::int32_t value = map.At({row, column});
            // Values outside 0 to 9 do not arise from a map file; they read back as wall A.
            text += value == CellEmpty           ? ' '
                    : (value >= 0 && value <= 9) ? static_cast<char>('0' + value)
                                                 : '0';
        }
        text += "\r\n";
    }
    return text;
}

EditMap MapFromText(std::string_view bytes, std::int32_t blockSize)
{
    StageGrid grid;
    ParseMap(bytes, blockSize, grid);
    return EditMap::FromGrid(grid, blockSize);
}

void ApplyChanges(EditMap& map, const CellChanges& changes)
{
    // Before is not compared with the map, so the changes must be applied to the state they were
    // computed from, or undoing them restores wrong values.
    for (const CellChange& change : changes)
        map.Set(change.Cell, change.After);
}

void RevertChanges(EditMap& map, const CellChanges& changes)
{
    // Backwards, so that a cell changed twice gets its first value back.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change)
        map.Set(change->Cell, change->Before);
}

CellChanges Paint(const EditMap& map, const std::vector<CellPos>& cells, std::int32_t value)
{
    CellChanges changes;
    std::vector<bool> seen(map.CellCount(), false);
    for (const CellPos cell : cells) {
        if (!map.Contains(cell)) continue;
        const std::size_t index = map.IndexOf(cell);
        // Strokes joined from several lines list their shared ends twice; the map is not altered
        // here, so without this check the same change would be recorded again.
        if (seen[index]) continue;
        seen[index] = true;
        const std::int32_t before = map.At(cell);
        if (before != value) changes.push_back({cell, before, value});
    }
    return changes;
}

std::vector<CellPos> LineCells(CellPos a, CellPos b)
{
    // Bresenham's line, which steps to a neighbour (also a diagonal one) each cell.
    std::vector<CellPos> cells;
    const int dx = std::abs(b.Column - a.Column);
    const int dy = -std::abs(b.Row - a.Row);
    const int stepX = a.Column < b.Column ? 1 : -1;
    const int stepY = a.Row < b.Row ? 1 : -1;
    // The error term decides per step whether to move along the columns, the rows or both. From
    // row 0, column 0 to row 1, column 3, dx is 3, dy is -1 and error starts at 2. The doubled
    // errors 4, 2 and 6 give a column step, a diagonal step and a column step, so the cells are
    // (0,0), (0,1), (1,2) and (1,3). When a equals b the loop ends after one cell.
    int error = dx + dy;
    CellPos at = a;
    while (true) {
        cells.push_back(at);
        if (at == b) break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            at.Column += stepX;
        }
        if (twice <= dx) {
            error += dx;
            at.Row += stepY;
        }
    }
    return cells;
}

std::vector<CellPos> RectangleCells(CellPos a, CellPos b, bool filled)
{
    // The corners may come in any order, as when a drag goes up or to the left. Cells outside a
    // map are not removed here; Paint drops them.
    const int top = std::min(a.Row, b.Row), bottom = std::max(a.Row, b.Row);
    const int left = std::min(a.Column, b.Column), right = std::max(a.Column, b.Column);
    std::vector<CellPos> cells;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const bool edge = row == top || row == bottom || column == left || column == right;
            if (filled || edge) cells.push_back({row, column});
        }
    }
    return cells;
}

std::vector<CellPos> FloodCells(const EditMap& map, CellPos start)
{
    std::vector<CellPos> cells;
    if (!map.Contains(start)) return cells;
    const std::int32_t value = map.At(start);
    std::vector<bool> seen(map.CellCount(), false);
    // A cell is marked when it is pushed, not when it is popped, so it enters the stack once even
    // if several neighbours reach it. The explicit stack also keeps a large area from nesting
    // calls thousands deep.
    const auto visit = [&](CellPos cell, std::vector<CellPos>& stack) {
        if (!map.Contains(cell) || map.At(cell) != value) return;
        const std::size_t index = map.IndexOf(cell);
        if (seen[index]) return;
        seen[index] = true;
        stack.push_back(cell);
    };
    std::vector<CellPos> stack;
    visit(start, stack);
    while (!stack.empty()) {
        const CellPos cell = stack.back();
        stack.pop_back();
        cells.push_back(cell);
        visit({cell.Row - 1, cell.Column}, stack);
        visit({cell.Row + 1, cell.Column}, stack);
        visit({cell.Row, cell.Column - 1}, stack);
        visit({cell.Row, cell.Column + 1}, stack);
    }
    return cells;
}

CellPatch CopyPatch(const EditMap& map, CellPos a, CellPos b)
{
    // Clamping both ends leaves at least one row and one column, even for a rectangle wholly
    // outside: rows 40 to 45 of a 29-row map both become 28, which copies the last row.
    const int top = std::clamp(std::min(a.Row, b.Row), 0, map.Rows() - 1);
    const int bottom = std::clamp(std::max(a.Row, b.Row), 0, map.Rows() - 1);
    const int left = std::clamp(std::min(a.Column, b.Column), 0, map.Columns() - 1);
    const int right = std::clamp(std::max(a.Column, b.Column), 0, map.Columns() - 1);
    CellPatch patch;
    patch.Rows = bottom - top + 1;
    patch.Columns = right - left + 1;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column)
            patch.Values.push_back(map.At({row, column}));
    }
    return patch;
}

CellChanges PastePatch(const EditMap& map, const CellPatch& patch, CellPos topLeft)
{
    CellChanges changes;
    for (int row = 0; row < patch.Rows; ++row) {
        for (int column = 0; column < patch.Columns; ++column) {
            const CellPos cell{topLeft.Row + row, topLeft.Column + column};
            if (!map.Contains(cell)) continue;
            const std::int32_t before = map.At(cell);
            // Free cells of the patch are pasted like the others, so they clear what lies beneath
            // them.
            const std::int32_t after = patch.At(row, column);
            if (before != after) changes.push_back({cell, before, after});
        }
    }
    return changes;
}

CellChanges MovePatch(const EditMap& map, CellPos a, CellPos b, CellPos offset)
{
    const CellPatch patch = CopyPatch(map, a, b);
    // The patch does not record where it came from, so its corner is clamped again exactly as
    // CopyPatch does; the two must stay in step.
    const CellPos topLeft{std::clamp(std::min(a.Row, b.Row), 0, map.Rows() - 1),
                          std::clamp(std::min(a.Column, b.Column), 0, map.Columns() - 1)};
    EditMap moved = map;
    CellChanges changes = Paint(
        map,
        RectangleCells(topLeft, {topLeft.Row + patch.Rows - 1, topLeft.Column + patch.Columns - 1},
                       true),
        CellEmpty);
    // The landing is computed on a copy that is already cleared, so that each Before matches the
    // state at that point. Moving the cells 1, 2 one column right records 1 to free and 2 to free,
    // then free to 1 and the next cell to 2. The middle cell is listed twice, which is why the
    // changes must be kept in this order and reverted backwards.
    ApplyChanges(moved, changes);
    const CellChanges landed =
        PastePatch(moved, patch, {topLeft.Row + offset.Row, topLeft.Column + offset.Column});
    changes.insert(changes.end(), landed.begin(), landed.end());
    return changes;
}

EditMap SplitCells(const EditMap& large)
{
    EditMap small(SmallBlockSize, CellEmpty);
    // Integer division maps small rows 0 and 1 to large row 0, and 56 and 57 to row 28. The
    // argument must have large cells; from a small map this would read just the top-left quarter.
    for (int row = 0; row < small.Rows(); ++row) {
        for (int column = 0; column < small.Columns(); ++column)
            small.Set({row, column}, large.At({row / SplitFactor, column / SplitFactor}));
    }
    return small;
}

// Takes a map of small cells: large row 28 reads small rows 56 and 57, which a 29-row map lacks,
// and At does not check its index.
MergedMap MergeCells(const EditMap& small)
{
    MergedMap merged{EditMap(LargeBlockSize, CellEmpty), 0};
    EditMap& large = merged.Map;
    for (int row = 0; row < large.Rows(); ++row) {
        for (int column = 0; column < large.Columns(); ++column) {
            std::array<std::int32_t, FourCells> four{};
            std::size_t n = 0;
            for (int r = 0; r < SplitFactor; ++r) {
                for (int c = 0; c < SplitFactor; ++c)
                    four[n++] = small.At({row * SplitFactor + r, column * SplitFactor + c});
            }
            const auto has = [&four](std::int32_t value) {
                return std::find(four.begin(), four.end(), value) != four.end();
            };
            std::int32_t kept = four[0];
            if (has(CellStart)) {
                kept = CellStart;
            } else if (has(CellGoal)) {
                kept = CellGoal;
            } else {
                // Starting from 0 makes the first value win its own comparison, after which a
                // greater count or, at an equal count, a higher rank replaces it. Two free cells
                // and two of wall A give wall A, while three free cells and one wall give free
                // space. Two different plain values that tie keep the one read first.
                long best = 0;
                for (const std::int32_t value : four) {
                    const long count = std::count(four.begin(), four.end(), value);
                    if (count > best || (count == best && MergeRank(value) > MergeRank(kept))) {
                        best = count;
                        kept = value;
                    }
                }
            }
            // Counts the merged cell once, however many of its four cells differed, and also when
            // a start or goal was kept.
            if (std::count(four.begin(), four.end(), four[0]) != static_cast<long>(four.size()))
                ++merged.LostCells;
            large.Set({row, column}, kept);
        }
    }
    return merged;
}

} // namespace rotavex
