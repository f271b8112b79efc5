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

// The turn table's blocks of the field, its angles (multiples of the slow step, from 0 to a
// full turn that has not yet wrapped) and its length groups (LengthStep lengths each).
constexpr int TurnBlock = 10;
constexpr int BlockColumns = (FieldWidth + TurnBlock - 1) / TurnBlock;
constexpr int BlockRows = (FieldHeight + TurnBlock - 1) / TurnBlock;
constexpr int Blocks = BlockColumns * BlockRows;
static_assert(Blocks == GoalDistances::TurnBlocks);
static_assert(NormalTurnStep == 2 * SlowTurnStep);
// A frame's tip move beyond the turn, along each axis: without a length change a press and a
// held step of an arrow and a pixel of rounding (of the tip before and after); with one, the
// rounding of the new pivot and of the tip (the pivot is put back behind the tip, so arrows do
// nothing).
constexpr double ArrowSlack = 2 * PivotStep + 1;
constexpr double LengthSlack = 1;
// The game's angles are sums of float steps: within this of a multiple of the slow step.
constexpr double AngleSlack = 1e-4;
constexpr std::uint16_t NoFrames = std::numeric_limits<std::uint16_t>::max();

int SlowStepsPerTurn()
{
    return static_cast<int>(std::lround(FullTurn / SlowTurnStep));
}

} // namespace

GoalDistances::GoalDistances(const Game& game, bool slowSteps)
    : m_blockSize(game.Stage.BlockSize), m_slowSteps(slowSteps), m_angles(SlowStepsPerTurn() + 1)
{
    if (m_blockSize <= 0) return;
    m_rows = std::min(FieldHeight / m_blockSize, MapRows);
    m_columns = std::min(FieldWidth / m_blockSize, MapColumns);
    const int cells = m_rows * m_columns;
    m_alongFree.assign(static_cast<std::size_t>(cells), std::numeric_limits<double>::infinity());

    std::vector<std::pair<int, int>> goals;
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            if (game.StageMap.Cell(row, column) != CellGoal) continue;
            goals.emplace_back(row, column);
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

    m_straight = StraightTo(goals);
    for (std::size_t i = 0; i < m_alongFree.size(); ++i) {
        if (std::isinf(m_alongFree[i])) m_alongFree[i] = Unreachable + m_straight[i];
    }
    for (int group = 0; group < LengthGroups; ++group) {
        const std::int32_t longest = group == LengthGroups - 1
                                         ? std::numeric_limits<std::int32_t>::max()
                                         : group * LengthStep + LengthStep - 1;
        m_groupCost.push_back(FrameCostAtLeast(game.Play.StartRadius, longest));
    }
    if (m_hasGoal) BuildTurnTable(game);
}

std::vector<double> GoalDistances::StraightTo(const std::vector<std::pair<int, int>>& cells) const
{
    // Between the nearest pixels of two cells k > 0 rows (or columns) apart lie (k - 1) * size + 1
    // pixels of distance along that axis.
    const auto gap = [this](int a, int b) {
        const int k = std::abs(a - b);
        return k == 0 ? 0.0 : static_cast<double>((k - 1) * m_blockSize + 1);
    };
    std::vector<double> straight(static_cast<std::size_t>(m_rows * m_columns),
                                 std::numeric_limits<double>::infinity());
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            double& best = straight[Index(row, column)];
            for (const auto& [r, c] : cells)
                best = std::min(best, std::hypot(gap(row, r), gap(column, c)));
        }
    }
    return straight;
}

// A search back from the goal over (block, angle, length group), cheapest first. A frame from
// angle index a turns to a + 2 (a + 1 while slowed); a full turn sets the angle to 0, which may
// also come a step late when the sum of float steps falls just short of it. The tip then moves
// by r' (R(a') - R(a)), r' the new length and R(a) = (cos a, -sin a), plus ArrowSlack per axis
// when the length group stays (arrows, or Z and X together) or LengthSlack when it changes (by
// at most two length steps, or to ShortestArm from at most two steps: groups at most two apart).
// Every real frame is one of these moves between the blocks of its tips, and costs at least the
// least cost of its new length's group, so the table never says more than the game's plans
// cost. From the last three groups the new length may lie in the last, which holds every longer
// arm and so reaches anywhere: the goal in the next frame, at no cost.
void GoalDistances::BuildTurnTable(const Game& game)
{
    // Whether the tip may stand on a pixel of each block, and whether one is a goal pixel.
    std::vector<char> free(Blocks, 0), goal(Blocks, 0);
    for (int row = 0; row < BlockRows; ++row) {
        for (int column = 0; column < BlockColumns; ++column) {
            const int block = row * BlockColumns + column;
            const int left = std::max(FieldLeft + 1, FieldLeft + column * TurnBlock);
            const int right = std::min(FieldLeft + FieldWidth - 1,
                                       FieldLeft + column * TurnBlock + TurnBlock - 1);
            const int top = std::max(1, row * TurnBlock);
            const int bottom = std::min(FieldHeight - 1, row * TurnBlock + TurnBlock - 1);
            for (int y = top; y <= bottom; ++y) {
                for (int x = left; x <= right; ++x) {
                    const std::int32_t cell =
                        game.StageMap.Cell(y / m_blockSize, (x - FieldLeft) / m_blockSize);
                    if (cell == CellGoal) {
                        goal[static_cast<std::size_t>(block)] = 1;
                    } else if (!IsWall(cell)) {
                        free[static_cast<std::size_t>(block)] = 1;
                    }
                }
            }
        }
    }

    // For each angle a frame ends at, the angles it can come from and, per length group of the
    // new length and group of the old one, the block offsets its source can lie at.
    struct Offsets {
        int Row0, Row1, Column0, Column1;
    };
    struct Step {
        int From;
        std::vector<Offsets> ByGroups; // [group * 5 + from - group + 2]
    };
    const int turn = SlowStepsPerTurn();
    std::vector<std::vector<Step>> stepsTo(static_cast<std::size_t>(m_angles));
    const auto addStep = [&](int from, int to) {
        const double a = from * static_cast<double>(SlowTurnStep);
        const double b = to * static_cast<double>(SlowTurnStep);
        const double dx = std::cos(b) - std::cos(a), dy = -(std::sin(b) - std::sin(a));
        Step step{from, std::vector<Offsets>(static_cast<std::size_t>(LengthGroups) * 5)};
        for (int group = 0; group < LengthGroups - 1; ++group) {
            const double shortest = std::max(1, group * LengthStep);
            const double longest = group * LengthStep + LengthStep - 1;
            const double slack = longest * 2 * AngleSlack + 1e-3;
            const double dxLow = std::min(shortest * dx, longest * dx);
            const double dxHigh = std::max(shortest * dx, longest * dx);
            const double dyLow = std::min(shortest * dy, longest * dy);
            const double dyHigh = std::max(shortest * dy, longest * dy);
            for (int change = -2; change <= 2; ++change) {
                const double move = (change == 0 ? ArrowSlack : LengthSlack) + slack;
                // A source pixel p reaches a target pixel q of a block TurnBlock further on when
                // q - p lies in the move: the offsets whose blocks can hold such p.
                const auto low = [](double x) {
                    return static_cast<int>(std::floor(x / TurnBlock));
                };
                step.ByGroups[static_cast<std::size_t>(group) * 5 +
                              static_cast<std::size_t>(change + 2)] = {
                    low(-dyHigh - move), low(TurnBlock - 1 - dyLow + move), low(-dxHigh - move),
                    low(TurnBlock - 1 - dxLow + move)};
            }
        }
        stepsTo[static_cast<std::size_t>(to)].push_back(std::move(step));
    };
    for (int from = 0; from < m_angles; ++from) {
        for (int step = m_slowSteps ? 1 : 2; step <= 2; ++step) {
            const int to = from + step;
            if (to < turn) {
                addStep(from, to);
            } else {
                addStep(from, 0);
                if (to == turn) addStep(from, to);
            }
        }
    }

    m_turn.assign(static_cast<std::size_t>(LengthGroups) * static_cast<std::size_t>(m_angles) *
                      Blocks,
                  NoFrames);
    std::vector<std::vector<std::uint32_t>> levels(1);
    // Without slow steps the turn keeps to the even multiples of the slow step (and the full turn
    // that has not wrapped yet): the odd ones are never reached.
    const auto used = [&](int angle) { return m_slowSteps || angle % 2 == 0 || angle == turn; };
    for (int group = LengthGroups - 3; group < LengthGroups; ++group) {
        for (int angle = 0; angle < m_angles; ++angle) {
            if (!used(angle)) continue;
            for (int block = 0; block < Blocks; ++block) {
                if (!free[static_cast<std::size_t>(block)]) continue;
                const std::size_t node = TurnIndex(group, angle, block);
                m_turn[node] = 0;
                levels[0].push_back(static_cast<std::uint32_t>(node));
            }
        }
    }

    // The tip reaches (block, angle, group) in the next frame, at a cost of `frames` from its
    // source on: every source of it not known to cost less costs that.
    const auto reach = [&](int block, int angle, int group, std::uint16_t frames) {
        if (group >= LengthGroups - 1) return; // its sources all take one frame already
        const int row = block / BlockColumns, column = block % BlockColumns;
        for (const Step& step : stepsTo[static_cast<std::size_t>(angle)]) {
            for (int from = std::max(0, group - 2); from <= std::min(LengthGroups - 1, group + 2);
                 ++from) {
                const Offsets& o = step.ByGroups[static_cast<std::size_t>(group) * 5 +
                                                 static_cast<std::size_t>(from - group + 2)];
                const int r0 = std::max(0, row + o.Row0),
                          r1 = std::min(BlockRows - 1, row + o.Row1);
                const int c0 = std::max(0, column + o.Column0);
                const int c1 = std::min(BlockColumns - 1, column + o.Column1);
                for (int r = r0; r <= r1; ++r) {
                    for (int c = c0; c <= c1; ++c) {
                        const int source = r * BlockColumns + c;
                        if (!free[static_cast<std::size_t>(source)]) continue;
                        const std::size_t node = TurnIndex(from, step.From, source);
                        if (m_turn[node] <= frames) continue;
                        m_turn[node] = frames;
                        if (levels.size() <= frames) levels.resize(frames + 1u);
                        levels[frames].push_back(static_cast<std::uint32_t>(node));
                    }
                }
            }
        }
    };
    for (int group = 0; group < LengthGroups; ++group) {
        for (int angle = 0; angle < m_angles; ++angle) {
            if (!used(angle)) continue;
            for (int block = 0; block < Blocks; ++block) {
                if (goal[static_cast<std::size_t>(block)]) reach(block, angle, group, 0);
            }
        }
    }
    // Each frame into a node costs at least the time of its length group; the goal frame none.
    for (std::size_t cost = 0; cost < levels.size(); ++cost) {
        const std::vector<std::uint32_t> level = std::move(levels[cost]);
        for (const std::uint32_t node : level) {
            if (m_turn[node] != cost) continue;
            const int group = static_cast<int>(node % LengthGroups);
            const int block = static_cast<int>(node / LengthGroups % Blocks);
            const int angle = static_cast<int>(node / LengthGroups / Blocks);
            const std::size_t next = std::min<std::size_t>(
                cost + static_cast<std::size_t>(m_groupCost[static_cast<std::size_t>(group)]),
                NoFrames - 1);
            reach(block, angle, group, static_cast<std::uint16_t>(next));
        }
    }
}

void GoalDistances::SetItems(const std::vector<std::pair<int, int>>& cells)
{
    m_itemStraight.clear();
    if (m_blockSize <= 0) return;
    for (const auto& [row, column] : cells)
        m_itemStraight.push_back(StraightTo({{row, column}}));
}

std::int64_t GoalDistances::FrameCostAtLeast(std::int32_t startRadius, std::int32_t radius)
{
    if (startRadius <= 0 || radius <= 0) return 1;
    // The time falls from t to the whole part of t - startRadius / radius (in hundredths, rounded
    // down, then cut toward zero): by ceil(q) for q = startRadius / radius, and never by less than
    // 1. The hair taken off q is room for the rounding of the doubles on the way.
    const double q = static_cast<double>(startRadius) / static_cast<double>(radius);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(q - 1e-6)));
}

int GoalDistances::LengthGroupOf(std::int32_t radius)
{
    return std::clamp(radius / LengthStep, 0, LengthGroups - 1);
}

std::int64_t GoalDistances::TurnCostFromCell(int row, int column, int angle, int group) const
{
    if (!m_hasGoal) return NoWay;
    if (m_turn.empty()) return 0;
    std::uint16_t least = NoFrames;
    for (int y = row * m_blockSize; y < (row + 1) * m_blockSize; ++y) {
        for (int x = FieldLeft + column * m_blockSize; x < FieldLeft + (column + 1) * m_blockSize;
             ++x) {
            if (x <= FieldLeft || x >= FieldLeft + FieldWidth || y <= 0 || y >= FieldHeight)
                continue;
            const int block = y / TurnBlock * BlockColumns + (x - FieldLeft) / TurnBlock;
            least = std::min(least, m_turn[TurnIndex(group, angle, block)]);
        }
    }
    return least == NoFrames ? NoWay : std::int64_t{least};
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
    const std::size_t cell = CellIndex(tipX, tipY);
    return CoverFrom(0, cell, m_straight[cell], radius);
}

std::int64_t GoalDistances::FramesToItemAtLeast(int item, std::int32_t tipX, std::int32_t tipY,
                                                std::int32_t radius) const
{
    const std::size_t cell = CellIndex(tipX, tipY);
    return CoverFrom(item + 1, cell, m_itemStraight.at(static_cast<std::size_t>(item))[cell],
                     radius);
}

std::int64_t GoalDistances::CoverFrom(int target, std::size_t cell, double distance,
                                      std::int32_t radius) const
{
    // Cells and items both number fewer than the map's cells.
    static_assert(MapRows * MapColumns < (1 << 16));
    const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(radius)} << 32) |
                              (static_cast<std::uint64_t>(target + 1) << 16) | cell;
    KnownCover& known = m_knownCovers[(key * 0x9e3779b97f4a7c15ull) >> (64 - KnownCoverBits)];
    if (known.Key != key) known = {key, FramesToCover(distance, radius)};
    return known.Frames;
}

std::int64_t GoalDistances::FramesToCover(double distance, std::int32_t radius)
{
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

std::optional<std::int64_t> GoalDistances::CostFollowingTheTurn(std::int32_t tipX,
                                                                std::int32_t tipY, float angle,
                                                                std::int32_t radius) const
{
    if (!m_hasGoal) return NoWay;
    if (m_turn.empty() || radius <= 0 || tipX <= FieldLeft || tipX >= FieldLeft + FieldWidth ||
        tipY <= 0 || tipY >= FieldHeight) {
        return std::nullopt;
    }
    const double steps = static_cast<double>(angle) / static_cast<double>(SlowTurnStep);
    const long index = std::lround(steps);
    if (index < 0 || index >= m_angles ||
        std::abs(static_cast<double>(angle) -
                 static_cast<double>(index) * static_cast<double>(SlowTurnStep)) > AngleSlack) {
        return std::nullopt;
    }
    const int block = tipY / TurnBlock * BlockColumns + (tipX - FieldLeft) / TurnBlock;
    const std::uint16_t frames =
        m_turn[TurnIndex(LengthGroupOf(radius), static_cast<int>(index), block)];
    return frames == NoFrames ? NoWay : std::int64_t{frames};
}

} // namespace rotavex
