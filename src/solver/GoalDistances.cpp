// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/GoalDistances.h"

#include "game/Game.h"
#include "game/Rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace rotavex {

namespace {

// 2 sin(x / 2) from above: the sine's series cut after its positive x^5 term bounds it for the
// small angles of a turn step.
constexpr double ChordOf(double angle)
{
    const double h = angle / 2;
    return 2 * (h - h * h * h / 6 + h * h * h * h * h / 120);
}

// x rounded up to the next multiple of unit, for room beyond the single-precision angles' own
// rounding.
constexpr double RoundedUp(double x, double unit)
{
    return static_cast<double>(static_cast<long long>(x / unit) + 1) * unit;
}

// Largest chord of one frame's turn per pixel of arm: that of the normal step, the larger one.
static_assert(SlowTurnStep < NormalTurnStep && NormalTurnStep < 0.5f);
constexpr double ChordPerPixel = RoundedUp(ChordOf(NormalTurnStep), 1e-4);

// The pivot's largest move in a frame along each axis is a press and a held step, and a pixel of
// rounding; along the diagonal that times the square root of 2, taken from above.
constexpr double Sqrt2Above = 1.4142136;
static_assert(Sqrt2Above * Sqrt2Above >= 2);
constexpr double PivotReach = RoundedUp((2 * PivotStep + 1) * Sqrt2Above, 0.1);
// The arm grows by a press and a held step of Z.
constexpr double GrowthPerFrame = 2 * LengthStep;

bool IsWall(std::int32_t value)
{
    return value == CellWallA || value == CellWallB;
}

} // namespace

GoalDistances::GoalDistances(const Game& game) : m_blockSize(game.Stage.BlockSize)
{
    if (m_blockSize <= 0) return;
    m_rows = std::min(FieldHeight / m_blockSize, MapRows);
    m_columns = std::min(FieldWidth / m_blockSize, MapColumns);
    const int cells = m_rows * m_columns;
    m_alongFree.assign(static_cast<std::size_t>(cells), std::numeric_limits<double>::infinity());
    m_straight.assign(static_cast<std::size_t>(cells), std::numeric_limits<double>::infinity());

    struct Goal {
        int Row, Column;
    };
    std::vector<Goal> goals;
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            if (game.StageMap.Cell(row, column) != CellGoal) continue;
            goals.push_back({row, column});
            m_alongFree[Index(row, column)] = 0;
            queue.push({0.0, row * m_columns + column});
        }
    }
    m_hasGoal = !goals.empty();

    // Dijkstra over free cells, from every goal cell at once.
    const double diagonal = m_blockSize * std::sqrt(2.0);
    while (!queue.empty()) {
        const auto [distance, index] = queue.top();
        queue.pop();
        if (distance > m_alongFree[static_cast<std::size_t>(index)]) continue;
        const int row = index / m_columns, column = index % m_columns;
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                const int r = row + dr, c = column + dc;
                if ((dr == 0 && dc == 0) || r < 0 || c < 0 || r >= m_rows || c >= m_columns)
                    continue;
                if (IsWall(game.StageMap.Cell(r, c))) continue;
                const double next = distance + (dr != 0 && dc != 0 ? diagonal : m_blockSize);
                double& known = m_alongFree[Index(r, c)];
                if (next < known) {
                    known = next;
                    queue.push({next, r * m_columns + c});
                }
            }
        }
    }

    // Between the nearest pixels of two cells k > 0 rows (or columns) apart lie (k - 1) * size + 1
    // pixels of distance along that axis.
    const auto gap = [this](int a, int b) {
        const int k = std::abs(a - b);
        return k == 0 ? 0.0 : static_cast<double>((k - 1) * m_blockSize + 1);
    };
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            double& best = m_straight[Index(row, column)];
            for (const Goal& goal : goals)
                best = std::min(best, std::hypot(gap(row, goal.Row), gap(column, goal.Column)));
            double& along = m_alongFree[Index(row, column)];
            if (std::isinf(along)) along = Unreachable + best;
        }
    }
}

std::size_t GoalDistances::CellIndex(std::int32_t tipX, std::int32_t tipY) const
{
    const int row = std::clamp(tipY / m_blockSize, 0, m_rows - 1);
    const int column = std::clamp((tipX - FieldLeft) / m_blockSize, 0, m_columns - 1);
    return Index(row, column);
}

double GoalDistances::AlongFreeCells(std::int32_t tipX, std::int32_t tipY) const
{
    if (!m_hasGoal) return Unreachable;
    return m_alongFree[CellIndex(tipX, tipY)];
}

std::int64_t GoalDistances::FramesAtLeast(std::int32_t tipX, std::int32_t tipY,
                                          std::int32_t radius) const
{
    if (!m_hasGoal) return std::numeric_limits<std::int64_t>::max();
    const double distance = m_straight[CellIndex(tipX, tipY)];
    if (distance <= 0) return 0;
    // In frame i the arm is at most radius + GrowthPerFrame i long, so n frames reach at most
    // n (PivotReach + ChordPerPixel radius) + ChordPerPixel GrowthPerFrame n (n + 1) / 2.
    const double a = ChordPerPixel * GrowthPerFrame / 2;
    const double b = PivotReach + ChordPerPixel * std::max(radius, 0) + a;
    const auto reach = [&](std::int64_t n) {
        const double frames = static_cast<double>(n);
        return frames * b + a * frames * frames;
    };
    auto n =
        static_cast<std::int64_t>(std::ceil((-b + std::sqrt(b * b + 4 * a * distance)) / (2 * a)));
    n = std::max<std::int64_t>(n, 1);
    while (n > 1 && reach(n - 1) >= distance)
        --n;
    while (reach(n) < distance)
        ++n;
    return n;
}

} // namespace rotavex
