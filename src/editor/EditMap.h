// SPDX-License-Identifier: GPL-3.0-or-later
// The cells of one map as an author edits them, and the editing tools that work on them. Every
// tool gives the cells it would change; applying those changes, and taking them back, is the
// only way a map changes, so that every edit can be undone.
#pragma once

#include "stages/StageSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rotavex {

struct CellPos {
    int Row = 0;
    int Column = 0;
    friend bool operator==(const CellPos&, const CellPos&) = default;
};

// Where cell (row, column) stands in a row-by-row array of rows of that many columns.
inline std::size_t FlatIndex(int row, int column, int columns)
{
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>(column);
}

// The rows and columns of a stage of blockSize: 29 x 33 for 10-pixel cells, 58 x 66 for 5.
int RowsFor(std::int32_t blockSize);
int ColumnsFor(std::int32_t blockSize);

class EditMap {
public:
    // Every cell free (-1), of 10-pixel cells.
    EditMap() : EditMap(LargeBlockSize, CellEmpty) {}
    EditMap(std::int32_t blockSize, std::int32_t fill);
    // The stage's part of a grid the game's map parser filled.
    static EditMap FromGrid(const StageGrid& grid, std::int32_t blockSize);

    std::int32_t BlockSize() const { return m_blockSize; }
    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    bool Contains(CellPos cell) const
    {
        return cell.Row >= 0 && cell.Row < m_rows && cell.Column >= 0 && cell.Column < m_columns;
    }
    std::int32_t At(CellPos cell) const { return m_cells[IndexOf(cell)]; }
    void Set(CellPos cell, std::int32_t value) { m_cells[IndexOf(cell)] = value; }
    // The cell's place among the map's Rows() x Columns() cells, row by row.
    std::size_t IndexOf(CellPos cell) const { return FlatIndex(cell.Row, cell.Column, m_columns); }
    std::size_t CellCount() const { return m_cells.size(); }
    // The grid as the game holds it: this map in its top-left part, the rest free.
    StageGrid ToGrid() const;

    friend bool operator==(const EditMap&, const EditMap&) = default;

private:
    std::int32_t m_blockSize = LargeBlockSize;
    int m_rows = 0;
    int m_columns = 0;
    std::vector<std::int32_t> m_cells;
};

// The map file's text: one line per row, one character per cell (a space for a free cell, the
// digit of its value otherwise), every line ended by CR LF.
std::string MapText(const EditMap& map);
// A map read from a map file's bytes by the game's own parser; a short file gives wall A for
// what it lacks, as the game reads it.
EditMap MapFromText(std::string_view bytes, std::int32_t blockSize);

// One cell's change; applied forward it sets After, backward Before.
struct CellChange {
    CellPos Cell;
    std::int32_t Before = 0;
    std::int32_t After = 0;
};
using CellChanges = std::vector<CellChange>;

void ApplyChanges(EditMap& map, const CellChanges& changes);
void RevertChanges(EditMap& map, const CellChanges& changes);

// The changes that give every cell listed (inside the map, each once) the value; cells that
// already have it are left out.
CellChanges Paint(const EditMap& map, const std::vector<CellPos>& cells, std::int32_t value);

// The cells of a straight line from a to b, both ends included, with no gap between neighbours
// (a pencil stroke dragged quickly still leaves a closed line).
std::vector<CellPos> LineCells(CellPos a, CellPos b);
// The cells of the rectangle with corners a and b: its outline or all of it.
std::vector<CellPos> RectangleCells(CellPos a, CellPos b, bool filled);
// The cells that share the value of start and are joined to it through neighbours above,
// below, left or right.
std::vector<CellPos> FloodCells(const EditMap& map, CellPos start);

// A rectangle of cells lifted out of a map: for copying, moving and pasting, also between
// stages.
struct CellPatch {
    int Rows = 0;
    int Columns = 0;
    std::vector<std::int32_t> Values; // row by row
    std::int32_t At(int row, int column) const { return Values[FlatIndex(row, column, Columns)]; }
};

// The cells of the rectangle with corners a and b, clipped to the map.
CellPatch CopyPatch(const EditMap& map, CellPos a, CellPos b);
// The changes that put the patch with its top-left cell at topLeft; what falls outside the map
// is left out.
CellChanges PastePatch(const EditMap& map, const CellPatch& patch, CellPos topLeft);
// The changes that move the rectangle with corners a and b by the offset: the cells it leaves
// become free, then the patch lands at its new place.
CellChanges MovePatch(const EditMap& map, CellPos a, CellPos b, CellPos offset);

// A map of 10-pixel cells as 5-pixel cells: every cell becomes four of the same value.
EditMap SplitCells(const EditMap& large);
struct MergedMap {
    EditMap Map;
    int LostCells = 0; // merged cells whose four small cells were not all the same
};
// A map of 5-pixel cells as 10-pixel cells: every four cells become one. A start or a goal among
// the four is kept (a start before a goal); otherwise the value most of them have, and on a tie
// the wall before the item, the item before the plain cell and that before free space.
MergedMap MergeCells(const EditMap& small);

} // namespace rotavex
