// SPDX-License-Identifier: GPL-3.0-or-later
// How far the tip is from the goal cells of the loaded stage: a guide for the search and a
// bound it can prune by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rotavex {

struct Game;

class GoalDistances {
public:
    explicit GoalDistances(const Game& game);

    bool HasGoal() const { return m_hasGoal; }

    // Pixels from the tip's cell to the nearest goal cell along free cells (steps to the eight
    // neighbours), or Unreachable plus the straight distance when walls cut the cell off. Only
    // a guide: a fast tip can jump over a thin wall.
    double AlongFreeCells(std::int32_t tipX, std::int32_t tipY) const;

    // The fewest frames after which a tip at (tipX, tipY) on an arm of length radius can be in
    // a goal cell, whatever lies between. A frame moves the tip by at most the turn's chord of
    // an arm up to two length steps longer plus two pivot steps per axis (a press and a held
    // step) and a pixel of rounding per axis; the arm grows by at most two length steps a frame.
    std::int64_t FramesAtLeast(std::int32_t tipX, std::int32_t tipY, std::int32_t radius) const;

    static constexpr double Unreachable = 1.0e6;

private:
    // The place of the cell (row, column) in the per-cell vectors.
    std::size_t Index(int row, int column) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
               static_cast<std::size_t>(column);
    }
    // The place of the cell under the tip, clamped to the stage's cells.
    std::size_t CellIndex(std::int32_t tipX, std::int32_t tipY) const;

    std::int32_t m_blockSize = 0;
    int m_rows = 0, m_columns = 0;
    bool m_hasGoal = false;
    std::vector<double> m_alongFree; // per cell, pixels
    std::vector<double> m_straight;  // per cell: least distance from its pixels to a goal pixel
};

} // namespace rotavex
