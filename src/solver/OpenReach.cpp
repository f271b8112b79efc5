// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/OpenReach.h"

#include "game/PlayState.h"
#include "game/Rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rotavex {

namespace {

// The game's angles are sums of float steps: within this of a multiple of the slow step.
constexpr double AngleSlack = 1e-4;

// The part of the arrows' and the rounding's share that does not grow with the frames, along u:
// a press's extra step each way whose key is not held yet, and the rounding at the ends.
double FixedSlack(double ux, double uy, HeldKeys held)
{
    const bool pressX = !(held & (ux >= 0 ? HeldRight : HeldLeft));
    const bool pressY = !(held & (uy >= 0 ? HeldDown : HeldUp));
    return std::abs(ux) * ((pressX ? PivotStep : 0) + 1) +
           std::abs(uy) * ((pressY ? PivotStep : 0) + 1);
}

int SlowStepsPerTurn()
{
    return static_cast<int>(std::lround(FullTurn / SlowTurnStep));
}

} // namespace

OpenReach::OpenReach()
{
    for (int k = 0; k < Directions; ++k) {
        const double phi = 2 * std::numbers::pi * k / Directions;
        m_ux[static_cast<std::size_t>(k)] = std::cos(phi);
        m_uy[static_cast<std::size_t>(k)] = std::sin(phi);
    }
    const int turn = SlowStepsPerTurn();
    for (int i = 0; i <= turn; ++i) {
        m_cos.push_back(std::cos(i * static_cast<double>(SlowTurnStep)));
        m_sin.push_back(std::sin(i * static_cast<double>(SlowTurnStep)));
    }

    // After its first full turn the arm starts again from 0 exactly, and every later turn goes
    // as the game's own sum of steps from 0 goes.
    const std::optional<SteadyTurn> fromZero = SteadyTurnOf(0, 0);
    const bool lateAfterZero = fromZero && fromZero->Late;
    for (int start = 0; start <= turn; ++start) {
        for (const bool late : {false, true}) {
            SteadySweep sweep;
            int at = start;
            bool wrapped = false;
            sweep.Index.push_back(at);
            sweep.Growth.push_back({});
            sweep.Positive.push_back({});
            sweep.Rest.push_back({});
            sweep.Margin.push_back(0);
            for (int n = 1; n <= SteadyFrames; ++n) {
                int to = 0; // past a full turn, or a frame after falling just short of one
                if (at != turn && at + 2 < turn) {
                    to = at + 2;
                } else if (at + 2 == turn && (wrapped ? lateAfterZero : late)) {
                    to = turn;
                }
                if (to == 0) wrapped = true;
                const auto i = static_cast<std::size_t>(to), p = static_cast<std::size_t>(at);
                const double dx = m_cos[i] - m_cos[p], dy = -(m_sin[i] - m_sin[p]);
                Support growth = sweep.Growth.back(), positive = sweep.Positive.back(),
                        rest = sweep.Rest.back();
                for (std::size_t k = 0; k < Directions; ++k) {
                    const double w = m_ux[k] * dx + m_uy[k] * dy;
                    growth[k] += std::max(-2.0 * LengthStep * n * w, LengthStep * (n + 1.0) * w);
                    positive[k] += std::max(w, 0.0);
                    rest[k] += LengthStep * (n + 1.0) * std::max(w, 0.0) + std::min(w, 0.0);
                }
                sweep.Growth.push_back(growth);
                sweep.Positive.push_back(positive);
                sweep.Rest.push_back(rest);
                sweep.Margin.push_back(sweep.Margin.back() +
                                       LengthStep * (n + 1.0) * 2 * AngleSlack);
                sweep.Index.push_back(to);
                at = to;
            }
            m_sweeps.push_back(std::move(sweep));
        }
    }
}

std::optional<OpenReach::SteadyTurn> OpenReach::SteadyTurnOf(float angle, std::int32_t slowFrames)
{
    if (slowFrames != 0) return std::nullopt;
    const int start = IndexOf(angle);
    if (start < 0) return std::nullopt;
    // The game's own steps up to the first full turn: the angle is set to 0 on the frame that
    // passes it, or a frame late when the sum falls just short.
    const int turn = SlowStepsPerTurn();
    const int onTime = start == turn ? 1 : (turn - start + 1) / 2;
    PlayState play;
    play.ArmAngle = angle;
    for (int n = 1; n <= onTime + 1; ++n) {
        AdvanceAngle(play);
        if (play.ArmAngle == 0) {
            if (n == onTime) return SteadyTurn{start, false};
            if (n == onTime + 1) return SteadyTurn{start, true};
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::int64_t OpenReach::SteadyFramesAtLeast(const std::vector<PixelRegion>& regions,
                                            std::int32_t tipX, std::int32_t tipY,
                                            const SteadyTurn& turn, std::int32_t radius,
                                            std::int64_t atLeast, std::int64_t atMost,
                                            HeldKeys held) const
{
    if (radius <= 0) return atLeast;
    if (regions.empty()) return atMost + 1;
    const SteadySweep& sweep = SweepOf(turn);
    const auto start = static_cast<std::size_t>(turn.Angle);
    const std::int64_t last = std::min<std::int64_t>(atMost, SteadyFrames);
    // The least of u . (q - tip) over the pixels q of each region, for every direction.
    std::vector<Support> needs(regions.size());
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const PixelRegion& region = regions[r];
        for (std::size_t k = 0; k < Directions; ++k) {
            const double ux = m_ux[k], uy = m_uy[k];
            needs[r][k] = (ux >= 0 ? ux * (region.Left - tipX) : ux * (region.Right - tipX)) +
                          (uy >= 0 ? uy * (region.Top - tipY) : uy * (region.Bottom - tipY)) -
                          FixedSlack(ux, uy, held);
        }
    }
    // Frames j below `cut` keep lo = r - 2 LengthStep (j + 1) at 1 or more.
    const auto cut = static_cast<std::size_t>(std::max(0, (radius - 1) / (2 * LengthStep)));
    for (std::int64_t n = std::max<std::int64_t>(atLeast, 1); n <= last; ++n) {
        const auto at = static_cast<std::size_t>(n);
        const std::size_t whole = std::min(at, cut);
        const auto i = static_cast<std::size_t>(sweep.Index[whole]);
        // r u . (R(a(whole)) - R(a(0))), the part that scales with r while lo is not cut.
        const double rx = radius * (m_cos[i] - m_cos[start]);
        const double ry = -radius * (m_sin[i] - m_sin[start]);
        const auto frames = static_cast<double>(n);
        const double margin = 1e-6 + sweep.Margin[at] + radius * frames * 2 * AngleSlack;
        // Arrows, rounding and length changes together, per axis: (PivotStep + 1) n beyond the
        // fixed slack.
        const double box = (PivotStep + 1) * frames;
        const Support& growth = sweep.Growth[whole];
        const Support& positive = sweep.Positive[at];
        const Support& positiveCut = sweep.Positive[whole];
        const Support& rest = sweep.Rest[at];
        const Support& restCut = sweep.Rest[whole];
        for (const Support& need : needs) {
            bool reachable = true;
            for (std::size_t k = 0; k < Directions && reachable; ++k) {
                const double support = m_ux[k] * rx + m_uy[k] * ry + growth[k] +
                                       radius * (positive[k] - positiveCut[k]) +
                                       (rest[k] - restCut[k]) + margin +
                                       box * (std::abs(m_ux[k]) + std::abs(m_uy[k]));
                reachable = need[k] <= support;
            }
            if (reachable) return n;
        }
    }
    return last + 1;
}

int OpenReach::IndexOf(float angle)
{
    const double steps = static_cast<double>(angle) / static_cast<double>(SlowTurnStep);
    if (!(steps > -0.5 && steps < SlowStepsPerTurn() + 0.5)) return -1;
    const long index = std::lround(steps);
    const double error =
        std::abs(static_cast<double>(angle) - static_cast<double>(index) * SlowTurnStep);
    return error <= AngleSlack ? static_cast<int>(index) : -1;
}

std::int64_t OpenReach::FramesAtLeast(const std::vector<PixelRegion>& regions,
                                      const PixelRegion& start, int angle, const TurnSource& turn,
                                      std::int32_t shortest, std::int32_t longest,
                                      std::int64_t atLeast, std::int64_t atMost,
                                      HeldKeys held) const
{
    if (angle < 0 || shortest <= 0) return atLeast;
    if (regions.empty()) return atMost + 1;
    PlayState play;
    play.ArmAngle = turn.Angle;
    play.SlowFrames = turn.SlowFrames;
    const auto next = [&](std::int64_t n) {
        if (turn.Known) {
            const auto at = static_cast<std::size_t>(n - 1);
            return at < turn.Known->size() ? (*turn.Known)[at] : -1;
        }
        AdvanceAngle(play);
        return IndexOf(play.ArmAngle);
    };
    std::array<double, Directions> support{};
    double margin = 1e-6;
    auto previous = static_cast<std::size_t>(angle);
    for (std::int64_t n = 1; n <= atMost; ++n) {
        const int index = next(n);
        if (index < 0) return std::max(n, atLeast);
        const auto i = static_cast<std::size_t>(index);
        const double dx = m_cos[i] - m_cos[previous], dy = -(m_sin[i] - m_sin[previous]);
        const auto frames = static_cast<double>(n);
        const double low = std::max(1.0, shortest - 2.0 * LengthStep * frames);
        const double high = longest + LengthStep * (frames + 1);
        for (std::size_t k = 0; k < Directions; ++k) {
            const double w = m_ux[k] * dx + m_uy[k] * dy;
            support[k] += std::max(low * w, high * w);
        }
        margin += high * 2 * AngleSlack;
        previous = i;
        if (n < atLeast) continue;

        // Arrows, rounding and length changes together, per axis.
        const double box = (PivotStep + 1) * frames;
        for (const PixelRegion& region : regions) {
            bool reachable = true;
            for (std::size_t k = 0; k < Directions && reachable; ++k) {
                const double ux = m_ux[k], uy = m_uy[k];
                // The least of u . (q - p) over q in the region and p in the start.
                const double need =
                    (ux >= 0 ? ux * (region.Left - start.Right)
                             : ux * (region.Right - start.Left)) +
                    (uy >= 0 ? uy * (region.Top - start.Bottom) : uy * (region.Bottom - start.Top));
                reachable = need <= support[k] + margin + box * (std::abs(ux) + std::abs(uy)) +
                                        FixedSlack(ux, uy, held);
            }
            if (reachable) return n;
        }
    }
    return atMost + 1;
}

} // namespace rotavex
