// SPDX-License-Identifier: GPL-3.0-or-later
// What the loaded stage set and its current stage say, and the grid of map cells.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rotavex {

// Cell values of the map grid. Every value other than those named here is free space.
enum CellValue : std::int32_t {
    CellEmpty = -1, // a space in the map file; the background shows
    CellWallA = 0,  // "0" and every character that is not a digit or a space
    CellWallB = 1,
    CellItem = 2,
    CellStart = 8,
    CellGoal = 9,
};

inline constexpr int MapRows = 58;    // rows of the grid: enough for 5-pixel cells
inline constexpr int MapColumns = 66; // columns of the grid: enough for 5-pixel cells

// Cell sizes in pixels: "Small" stages use 5, all others 10.
inline constexpr int SmallBlockSize = 5;
inline constexpr int LargeBlockSize = 10;

// The playing field in client pixels: x 104 to 433, y 0 to 289.
inline constexpr int FieldLeft = 104;
inline constexpr int FieldWidth = 330;
inline constexpr int FieldHeight = 290;

// StageMap(row, column). Only the top-left (290 / BlockSize) x (330 / BlockSize) cells belong to
// the current stage; the rest keep what a stage of smaller cells left there.
class StageGrid {
public:
    // The cell at row 0 to 57 and column 0 to 65.
    std::int32_t& Cell(int row, int column)
    {
        return m_cells[Index(row, MapRows)][Index(column, MapColumns)];
    }
    std::int32_t Cell(int row, int column) const
    {
        return m_cells[Index(row, MapRows)][Index(column, MapColumns)];
    }
    void Fill(std::int32_t value)
    {
        for (auto& row : m_cells)
            row.fill(value);
    }
    friend bool operator==(const StageGrid&, const StageGrid&) = default;

private:
    static std::size_t Index(int index, [[maybe_unused]] int size)
    {
        assert(index >= 0 && index < size);
        return static_cast<std::size_t>(index);
    }

    std::array<std::array<std::int32_t, MapColumns>, MapRows> m_cells{};
};

struct StageSettings {
    std::string StageSetDir;  // directory of the set file, ending in "/"
    std::string StageSetPath; // full path of the set file
    std::int32_t StageCount = 0;
    std::string MapFileName; // relative to StageSetDir
    std::int32_t StageTime = 0;
    std::int32_t BlockSize = 0; // 5 or 10 once a stage is loaded, 0 before
    std::string BgFileName;     // relative to StageSetDir; empty: cells are drawn as blocks
    std::int32_t BgmNumber = 0;
    // The StageHash of the stage as it was loaded: a high score is written only into a section
    // that still describes that stage. Empty when it could not be made.
    std::string LoadedStageHash;
};

} // namespace rotavex
