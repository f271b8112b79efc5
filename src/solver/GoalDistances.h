// SPDX-License-Identifier: GPL-3.0-or-later
// How far the tip is from the goal cells of the loaded stage: a guide for the search and a
// bound it can prune by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace rotavex {

struct Game;

class GoalDistances {
public:
    // slowSteps: whether the turn may take slow steps (items can still be taken).
    GoalDistances(const Game& game, bool slowSteps);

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

    // The least time the frames before the goal frame cost from a state (the goal frame costs
    // none), from a table that follows the turn: in one frame the tip moves by the turn's step on
    // the arm's new length plus at most two pivot steps per axis and a pixel of rounding
    // (arrows), or by the step on the new length and the rounding alone (Z or X: a length change
    // puts the pivot back behind the tip), and it must end on a free pixel of the field; the
    // frame costs at least FrameCostAtLeast of its new length. Cells are 10-pixel blocks of the
    // field, angles the multiples of the slow step, lengths groups of five; past the table's
    // last group the tip may go anywhere in a frame. Nothing when the state's angle is not a
    // multiple of the slow step (the game never makes one); NoWay when no goal cell can be
    // reached at all.
    std::optional<std::int64_t> CostFollowingTheTurn(std::int32_t tipX, std::int32_t tipY,
                                                     float angle, std::int32_t radius) const;
    // The items: cells (row, column) the tip must reach to take them, in StageItems' order.
    void SetItems(const std::vector<std::pair<int, int>>& cells);
    // As FramesAtLeast, to item i's cell instead of the goal.
    std::int64_t FramesToItemAtLeast(int item, std::int32_t tipX, std::int32_t tipY,
                                     std::int32_t radius) const;
    // The turn table's least cost to the goal from a tip in the map cell (row, column), at angle
    // index angle, with a length in group: the least over the cell's blocks. NoWay when nothing
    // reaches the goal; 0 without a table.
    std::int64_t TurnCostFromCell(int row, int column, int angle, int group) const;
    // The turn table's angle indices and length groups.
    int TurnAngles() const { return m_angles; }
    static constexpr int LengthGroups = 48;
    // The turn table's blocks: 10 pixels square, over the field.
    static constexpr int TurnBlocks = 33 * 29;
    static int LengthGroupOf(std::int32_t radius);
    // The least time a live frame costs whose new arm length is radius, on a stage whose arm
    // starts at startRadius; at least 1.
    static std::int64_t FrameCostAtLeast(std::int32_t startRadius, std::int32_t radius);

    // Whether the turn table was built allowing slow steps.
    bool TurnTableAllowsSlowSteps() const { return m_slowSteps; }

    static constexpr double Unreachable = 1.0e6;
    static constexpr std::int64_t NoWay = std::numeric_limits<std::int32_t>::max();

private:
    // The place of the cell (row, column) in the per-cell vectors.
    std::size_t Index(int row, int column) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
               static_cast<std::size_t>(column);
    }
    // The place of the cell under the tip, clamped to the stage's cells.
    std::size_t CellIndex(std::int32_t tipX, std::int32_t tipY) const;

    void BuildTurnTable(const Game& game);
    // The length groups of one block and angle lie side by side: a frame's sources are.
    std::size_t TurnIndex(int group, int angle, int block) const
    {
        return (static_cast<std::size_t>(angle) * static_cast<std::size_t>(TurnBlocks) +
                static_cast<std::size_t>(block)) *
                   static_cast<std::size_t>(LengthGroups) +
               static_cast<std::size_t>(group);
    }
    // The fewest frames to cover distance pixels from an arm of length radius.
    static std::int64_t FramesToCover(double distance, std::int32_t radius);
    // FramesToCover from the cell at `cell` to a target (0: the goal, i + 1: item i), remembered:
    // a search asks about few cells and lengths, again and again.
    std::int64_t CoverFrom(int target, std::size_t cell, double distance,
                           std::int32_t radius) const;
    // Least distance from the pixels of each cell to a pixel of the cells given.
    std::vector<double> StraightTo(const std::vector<std::pair<int, int>>& cells) const;

    std::int32_t m_blockSize = 0;
    bool m_slowSteps = false;
    int m_angles = 0;
    std::vector<std::int64_t> m_groupCost; // the least cost of a frame into each length group
    // The least cost to a goal by length group, angle and block, at TurnIndex.
    std::vector<std::uint16_t> m_turn;
    std::vector<std::vector<double>> m_itemStraight; // per item, per cell
    int m_rows = 0, m_columns = 0;
    bool m_hasGoal = false;
    std::vector<double> m_alongFree; // per cell, pixels
    std::vector<double> m_straight;  // per cell: least distance from its pixels to a goal pixel
    struct KnownCover {
        std::uint64_t Key = 0; // the radius, the target + 1 and the cell; 0: empty
        std::int64_t Frames = 0;
    };
    static constexpr int KnownCoverBits = 14;
    mutable std::vector<KnownCover> m_knownCovers =
        std::vector<KnownCover>(std::size_t{1} << KnownCoverBits);
};

} // namespace rotavex
