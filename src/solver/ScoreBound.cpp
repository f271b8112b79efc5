// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/ScoreBound.h"

#include "game/Game.h"
#include "game/Rules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace rotavex {

namespace {

// Plans longer than this many frames are not followed turn by turn: the open bound says
// "at least this many" past it.
constexpr std::int64_t LongestFollowed = 600;

// The in-field pixels of the cells from (top, left) to (bottom, right), or nothing.
std::optional<PixelRegion> CellPixels(int top, int left, int bottom, int right, int blockSize)
{
    PixelRegion region{
        std::max(FieldLeft + 1, FieldLeft + left * blockSize), std::max(1, top * blockSize),
        std::min(FieldLeft + FieldWidth - 1, FieldLeft + (right + 1) * blockSize - 1),
        std::min(FieldHeight - 1, (bottom + 1) * blockSize - 1)};
    if (region.Left > region.Right || region.Top > region.Bottom) return std::nullopt;
    return region;
}

// The goal cells in groups of touching cells (sides or corners), each as its bounding rectangle.
std::vector<PixelRegion> GoalRegions(const Game& game)
{
    std::vector<PixelRegion> regions;
    const std::int32_t size = game.Stage.BlockSize;
    if (size <= 0) return regions;
    const int rows = std::min(FieldHeight / size, MapRows);
    const int columns = std::min(FieldWidth / size, MapColumns);
    std::vector<char> seen(static_cast<std::size_t>(rows * columns), 0);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const auto at = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                            static_cast<std::size_t>(column);
            if (seen[at] || game.StageMap.Cell(row, column) != CellGoal) continue;
            int top = row, bottom = row, left = column, right = column;
            std::vector<std::pair<int, int>> stack{{row, column}};
            seen[at] = 1;
            while (!stack.empty()) {
                const auto [r, c] = stack.back();
                stack.pop_back();
                top = std::min(top, r), bottom = std::max(bottom, r);
                left = std::min(left, c), right = std::max(right, c);
                for (int dr = -1; dr <= 1; ++dr) {
                    for (int dc = -1; dc <= 1; ++dc) {
                        const int nr = r + dr, nc = c + dc;
                        if (nr < 0 || nc < 0 || nr >= rows || nc >= columns) continue;
                        const auto next =
                            static_cast<std::size_t>(nr) * static_cast<std::size_t>(columns) +
                            static_cast<std::size_t>(nc);
                        if (seen[next] || game.StageMap.Cell(nr, nc) != CellGoal) continue;
                        seen[next] = 1;
                        stack.emplace_back(nr, nc);
                    }
                }
            }
            if (const auto region = CellPixels(top, left, bottom, right, size))
                regions.push_back(*region);
        }
    }
    return regions;
}

// The angles after the frames that follow an item's taking, from angle index `angle`: slow
// steps, for the item's ItemSlowFrames at least. A full turn sets the angle to 0 at once or, when
// the float sum falls just short of it, one frame later: both ways.
std::vector<TurnIndices> SlowTurnsFrom(int angle, int angles)
{
    const int turn = angles - 1;
    std::vector<TurnIndices> ways;
    for (const bool late : {false, true}) {
        TurnIndices indices;
        int at = angle;
        bool waited = false;
        for (int n = 0; n < ItemSlowFrames; ++n) {
            const int next = at + 1;
            if (next < turn) {
                at = next;
            } else if (next == turn && late && !waited) {
                at = turn;
                waited = true;
            } else {
                at = 0;
            }
            indices.push_back(at);
        }
        ways.push_back(std::move(indices));
    }
    return ways;
}

} // namespace

ScoreBound::ScoreBound(const Game& game, const StageItems& items, bool hard)
    : m_items(items), m_hard(hard), m_bounded(game.Play.StartRadius > 0),
      m_startRadius(game.Play.StartRadius), m_distances(game, !hard && items.Count() > 0),
      m_goals(GoalRegions(game))
{
    std::vector<std::pair<int, int>> cells;
    const int angles = m_distances.TurnAngles();
    for (int item = 0; item < items.Count(); ++item) {
        const auto [row, column] = items.ItemCell(item);
        cells.emplace_back(row, column);
        std::vector<PixelRegion> at;
        if (const auto region = CellPixels(row, column, row, column, game.Stage.BlockSize))
            at.push_back(*region);

        // From the item on: the turn table's cost and the open bound's (its frames but the goal
        // frame, each costing 1 or more), the larger for each angle and group (and the least over
        // the shorter groups); then the least over the angles too.
        std::vector<std::int64_t> least(GoalDistances::LengthGroups, GoalDistances::NoWay);
        std::vector<std::int64_t> byAngle(
            static_cast<std::size_t>(angles) * GoalDistances::LengthGroups, GoalDistances::NoWay);
        if (!hard && m_distances.HasGoal() && !at.empty()) {
            for (int angle = 0; angle < angles; ++angle) {
                const std::vector<TurnIndices> turns = SlowTurnsFrom(angle, angles);
                std::int64_t sofar = GoalDistances::NoWay;
                for (int group = 0; group < GoalDistances::LengthGroups; ++group) {
                    const std::int32_t shortest = std::max(1, group * LengthStep);
                    const std::int32_t longest = group == GoalDistances::LengthGroups - 1
                                                     ? std::numeric_limits<std::int32_t>::max() / 2
                                                     : group * LengthStep + LengthStep - 1;
                    const std::int64_t turning =
                        m_distances.TurnCostFromCell(row, column, angle, group);
                    if (turning < sofar) {
                        std::int64_t open = GoalDistances::NoWay;
                        for (const TurnIndices& turn : turns) {
                            open = std::min(open,
                                            m_open.FramesAtLeast(m_goals, at.front(), angle,
                                                                 TurnSource{&turn, 0, 0}, shortest,
                                                                 longest, 1, LongestFollowed));
                        }
                        sofar = std::min(sofar, std::max(turning, open - 1));
                    }
                    byAngle[static_cast<std::size_t>(angle) * GoalDistances::LengthGroups +
                            static_cast<std::size_t>(group)] = sofar;
                    auto& any = least[static_cast<std::size_t>(group)];
                    any = std::min(any, sofar);
                }
            }
        }
        m_fromItemAt.push_back(std::move(byAngle));
        // Growing on the way: j more frames, each costing 1 or more, reach j groups further.
        for (int group = GoalDistances::LengthGroups - 2; group >= 0; --group) {
            auto& here = least[static_cast<std::size_t>(group)];
            const std::int64_t further = least[static_cast<std::size_t>(group) + 1];
            if (further < GoalDistances::NoWay) here = std::min(here, further + 1);
        }
        m_fromItem.push_back(std::move(least));
        m_itemAt.push_back(std::move(at));
    }
    m_distances.SetItems(cells);
}

std::int64_t ScoreBound::FromItemAt(int item, int angle, int group) const
{
    return m_fromItemAt[static_cast<std::size_t>(item)]
                       [static_cast<std::size_t>(angle) * GoalDistances::LengthGroups +
                        static_cast<std::size_t>(group)];
}

std::int64_t ScoreBound::FromItem(int item, int group) const
{
    return m_fromItem[static_cast<std::size_t>(item)][static_cast<std::size_t>(group)];
}
std::int64_t ScoreBound::AnyCostToGoal(const FrameSnapshot& s) const
{
    const std::int64_t straight = m_distances.FramesAtLeast(s.TipX, s.TipY, s.ArmRadius);
    if (straight >= GoalDistances::NoWay) return GoalDistances::NoWay;
    const auto turning = m_distances.CostFollowingTheTurn(s.TipX, s.TipY, s.ArmAngle, s.ArmRadius);
    return std::max(straight - 1, turning.value_or(0));
}

std::int64_t ScoreBound::FrameCostAtLeast(std::int32_t radius) const
{
    return GoalDistances::FrameCostAtLeast(m_startRadius, radius);
}

std::optional<OpenReach::SteadyTurn> ScoreBound::SteadyTurnOf(float angle,
                                                              std::int32_t slowFrames) const
{
    if (slowFrames != 0) return std::nullopt;
    const auto bits = std::bit_cast<std::uint32_t>(angle);
    KnownTurn& known = m_turns[(bits ^ (bits >> 10) ^ (bits >> 20)) % m_turns.size()];
    if (!known.Known || known.Bits != bits) known = {bits, true, OpenReach::SteadyTurnOf(angle, 0)};
    return known.Turn;
}

std::int64_t ScoreBound::OpenFrames(const std::vector<PixelRegion>& regions, const FrameSnapshot& s,
                                    const std::optional<OpenReach::SteadyTurn>& steady,
                                    std::int64_t atLeast, std::int64_t atMost) const
{
    const auto bits = std::bit_cast<std::uint32_t>(s.ArmAngle);
    // Only the arrows held tell which presses are still to come; the length keys do not.
    const HeldKeys arrows = s.Held & (HeldUp | HeldDown | HeldLeft | HeldRight);
    std::uint64_t hash = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.TipX)) << 40) ^
                         (static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.TipY)) << 20) ^
                         static_cast<std::uint32_t>(s.ArmRadius);
    hash = (hash ^ bits ^ (static_cast<std::uint64_t>(atLeast) << 28) ^
            reinterpret_cast<std::uintptr_t>(&regions)) *
           0x9e3779b97f4a7c15ull;
    KnownFrames& known = m_knownFrames[(hash >> 40) % m_knownFrames.size()];
    if (known.TipX == s.TipX && known.TipY == s.TipY && known.Radius == s.ArmRadius &&
        known.AngleBits == bits && known.SlowFrames == s.SlowFrames && known.Held == arrows &&
        known.Regions == &regions && known.AtLeast == atLeast && known.AtMost == atMost) {
        return known.Frames;
    }
    const std::int64_t frames =
        steady ? m_open.SteadyFramesAtLeast(regions, s.TipX, s.TipY, *steady, s.ArmRadius, atLeast,
                                            atMost, arrows)
               : m_open.FramesAtLeast(regions, {s.TipX, s.TipY, s.TipX, s.TipY},
                                      OpenReach::IndexOf(s.ArmAngle),
                                      TurnSource{nullptr, s.ArmAngle, s.SlowFrames}, s.ArmRadius,
                                      s.ArmRadius, atLeast, atMost, arrows);
    known = {s.TipX, s.TipY,   s.ArmRadius, bits,   s.SlowFrames,
             arrows, &regions, atLeast,     atMost, frames};
    return frames;
}

std::int64_t ScoreBound::CostToGoal(const FrameSnapshot& s) const
{
    const std::int64_t any = AnyCostToGoal(s);
    if (any >= GoalDistances::NoWay) return any;
    if (!m_hard && m_items.Remaining(s.ItemSet) > 0) return any;
    const std::int64_t straight = m_distances.FramesAtLeast(s.TipX, s.TipY, s.ArmRadius);
    return std::max(any, OpenFrames(m_goals, s, SteadyTurnOf(s.ArmAngle, s.SlowFrames), straight,
                                    LongestFollowed) -
                             1);
}

// The score at the goal is the time left in the frame before: t + ItemTimeBonus k less the cost
// C of the frames but the goal frame, plus ItemScoreFactor times the square of the items taken
// by then, n + k, k of them on the way. Every frame costs at least 1 (the time is a whole number
// that falls by StartRadius / length or more, rounded: FrameCostAtLeast), so n frames to a goal
// cost n - 1 or more. C(k), bounded from below:
// - every plan costs the straight bound's frames less 1, and the turn table's cost (both hold
//   whatever the items do); no plan outlives its time: t + ItemTimeBonus k frames at most;
// - a plan that takes no item keeps the turn's angles as they are: the open bound's frames less
//   1 hold too;
// - a plan takes each item i it takes: the frames to its cell (straight bound, d at least, each
//   costing 1 or more) and the cost on from there, FromItem of the group the arm can have grown
//   to in d frames (which counts a frame for each further group it waits to grow). So the k
//   items of least sum give the least C for k items, and C(k) does not fall as k grows;
// - the first item a plan takes is reached with the turn unchanged: in a frame d no sooner than
//   the open bound to its cell, at the angle the turn then has, and FromItemAt from there; the
//   least of that over the items left holds for every plan that takes any.
// The bound is the best of t + ItemTimeBonus k - C(k) + ItemScoreFactor (n + k)^2 over the k for
// which the time can last: t + ItemTimeBonus k - C(k) > 0.
std::optional<ScoreAtMost> ScoreBound::BestPossible(const FrameSnapshot& s,
                                                    std::optional<std::int64_t> beyond) const
{
    const std::int64_t any = AnyCostToGoal(s);
    if (any >= GoalDistances::NoWay) return std::nullopt;
    if (!m_bounded) return ScoreAtMost{std::numeric_limits<std::int64_t>::max(), any};

    std::optional<ScoreAtMost> best;
    const auto consider = [&](std::int64_t k, std::int64_t cost) {
        const std::int64_t time = s.TimeLeft + ItemTimeBonus * k - cost;
        if (time <= 0) return;
        const std::int64_t items = s.ItemCount + k;
        const std::int64_t score = time + ItemScoreFactor * items * items;
        if (!best || score > best->Score) best = ScoreAtMost{score, cost};
    };
    const int remaining = m_hard ? 0 : m_items.Remaining(s.ItemSet);
    // Only the first `left` entries are written and read: left as they come, as zeroing them all
    // took as long as the rest of the bound.
    constexpr std::size_t MostItems = 64;
    if (remaining > static_cast<int>(MostItems)) {
        // So many items left: all of them count as taken on the way at no cost.
        consider(remaining, any);
        return best;
    }

    // The items' sums without the open bound, and what they allow.
    std::array<int, MostItems> items;
    std::array<std::int64_t, MostItems> sorted;
    std::array<std::int64_t, MostItems> via;
    std::size_t left = 0;
    for (int item = 0; item < m_items.Count() && remaining > 0; ++item) {
        if (m_items.Taken(s.ItemSet, item)) continue;
        const std::int64_t to = m_distances.FramesToItemAtLeast(item, s.TipX, s.TipY, s.ArmRadius);
        const std::int64_t grown =
            std::min<std::int64_t>(std::numeric_limits<std::int32_t>::max(),
                                   s.ArmRadius + std::int64_t{LengthStep} * (to + 1));
        const std::int64_t from =
            FromItem(item, GoalDistances::LengthGroupOf(static_cast<std::int32_t>(grown)));
        if (from >= GoalDistances::NoWay) continue;
        items[left] = item;
        sorted[left] = to + from;
        via[left++] = to;
    }
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(left));
    consider(0, any);
    for (std::size_t k = 1; k <= left; ++k)
        consider(static_cast<std::int64_t>(k), std::max(any, sorted[k - 1]));
    // The open bounds only lower this: when it cannot beat `beyond` already, they are not needed.
    if (!best || (beyond && best->Score <= *beyond)) return best;

    // No plan lasts longer than its time allows.
    const std::int64_t lasting = std::clamp<std::int64_t>(
        s.TimeLeft + std::int64_t{ItemTimeBonus} * remaining + 1, 1, LongestFollowed);
    const auto steady = SteadyTurnOf(s.ArmAngle, s.SlowFrames);
    std::int64_t firstItem = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < left; ++i) {
        const int item = items[i];
        const std::int64_t first =
            OpenFrames(m_itemAt[static_cast<std::size_t>(item)], s, steady, via[i], lasting);
        // Taken in frame d >= first, with the turn unchanged till then: at the angle the turn
        // has after d frames and a length grown by at most a step a frame and one for a press.
        // Every later d costs a frame more, and FromItem counts them past the last one looked at.
        const auto after = [&](std::int64_t d) {
            const std::int64_t grown =
                std::min<std::int64_t>(std::numeric_limits<std::int32_t>::max(),
                                       s.ArmRadius + std::int64_t{LengthStep} * (d + 1));
            return GoalDistances::LengthGroupOf(static_cast<std::int32_t>(grown));
        };
        std::int64_t d = first;
        std::int64_t least = std::numeric_limits<std::int64_t>::max();
        if (steady) {
            for (; d < lasting && d < least; ++d) {
                const int angle = m_open.SteadyAngleAfter(*steady, d);
                if (angle < 0) break;
                least = std::min(least, d + FromItemAt(item, angle, after(d)));
            }
        }
        if (d < least) least = std::min(least, d + FromItem(item, after(d)));
        firstItem = std::min(firstItem, least);
    }
    best.reset();
    const std::int64_t straight = m_distances.FramesAtLeast(s.TipX, s.TipY, s.ArmRadius);
    consider(0, std::max(any, OpenFrames(m_goals, s, steady, straight, lasting) - 1));
    for (std::size_t k = 1; k <= left; ++k)
        consider(static_cast<std::int64_t>(k), std::max({any, sorted[k - 1], firstItem}));
    return best;
}

} // namespace rotavex
