// SPDX-License-Identifier: GPL-3.0-or-later
// How soon the tip can reach a region of the field when walls are left out but the turn is not:
// a bound on the frames to the goal or an item that follows the arm's known angles.
#pragma once

#include "game/HeldKeys.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace rotavex {

// A rectangle of field pixels, both ends included.
struct PixelRegion {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Where the turn takes the arm: the angles, as multiples of the slow step, after each frame.
using TurnIndices = std::vector<int>;

// The angles a bound follows: those given, or those the game's AdvanceAngle makes from an angle
// with half-speed frames owed (no item taken on the way).
struct TurnSource {
    const TurnIndices* Known = nullptr;
    float Angle = 0;
    std::int32_t SlowFrames = 0;
};

class OpenReach {
public:
    OpenReach();

    // How the turn goes on from a state with no half-speed frame owed: its angle index and
    // whether the float sum reaching a full turn falls just short of it (the turn is then set to
    // 0 a frame late). Nothing when the state owes half-speed frames or its angle is not one the
    // game makes.
    struct SteadyTurn {
        int Angle = 0;
        bool Late = false;
    };
    static std::optional<SteadyTurn> SteadyTurnOf(float angle, std::int32_t slowFrames);

    // As FramesAtLeast for a tip at one pixel turning steadily from turn, from tables made once:
    // the same bound, found without following the angles frame by frame.
    std::int64_t SteadyFramesAtLeast(const std::vector<PixelRegion>& regions, std::int32_t tipX,
                                     std::int32_t tipY, const SteadyTurn& turn, std::int32_t radius,
                                     std::int64_t atLeast, std::int64_t atMost,
                                     HeldKeys held = 0) const;

    // The angle index after `frames` frames of a steady turn, or -1 past the tables.
    int SteadyAngleAfter(const SteadyTurn& turn, std::int64_t frames) const
    {
        if (frames < 0 || frames > SteadyFrames) return -1;
        return SweepOf(turn).Index[static_cast<std::size_t>(frames)];
    }

    // The multiple of the slow step that angle is, or -1.
    static int IndexOf(float angle);

    // The fewest frames n >= atLeast (up to atMost) after which a tip somewhere in `start`, at
    // angle index `angle` and then at the angles `turn`, on an arm of length shortest to longest,
    // can lie in one of the regions: atMost + 1 when none is reachable by then. Past the end of
    // known angles (or a simulated one the game cannot make) nothing is known: the frames up to
    // there + 1 at most.
    //
    // Over n frames the tip moves by Z + A + E: Z = sum of r(j+1) (R(a(j+1)) - R(a(j))), the turn
    // steps on each frame's new length, with R(a) = (cos a, -sin a); A the arrows' share, at most
    // 7 (n + 1) per axis and way (a run of held frames moves 7 a frame and once more for its
    // press, and runs are apart by a frame), 7 n only when that way's key is held already (its
    // first run has no press); E the rounding, a pixel at the ends and a pixel per length change.
    // The lengths lie between the shortest less two length steps a frame and the longest plus one
    // step a frame and one for a press. A region is out of reach in n frames when, along one of 16
    // directions, the farthest such move falls short of it.
    std::int64_t FramesAtLeast(const std::vector<PixelRegion>& regions, const PixelRegion& start,
                               int angle, const TurnSource& turn, std::int32_t shortest,
                               std::int32_t longest, std::int64_t atLeast, std::int64_t atMost,
                               HeldKeys held = 0) const;

private:
    static constexpr int Directions = 16;
    static constexpr int SteadyFrames = 200;
    using Support = std::array<double, Directions>;
    // For each start angle and way of wrapping: the angle index after n frames and, summed over
    // the first n frames j with w = u . (R(a(j+1)) - R(a(j))) along each direction u, the parts of
    // the turn's support max(lo w, hi w): Growth, max(-2 LengthStep (j + 1) w, LengthStep (j + 2)
    // w) for the frames where lo = r - 2 LengthStep (j + 1) is at least 1; Positive, max(w, 0), and
    // Rest, LengthStep (j + 2) max(w, 0) + min(w, 0), for the frames where lo is cut to 1.
    struct SteadySweep {
        std::vector<int> Index; // [n], n = 0 .. SteadyFrames
        std::vector<Support> Growth, Positive, Rest;
        std::vector<double> Margin; // [n]: the angles' slack on the growth
    };
    const SteadySweep& SweepOf(const SteadyTurn& turn) const
    {
        return m_sweeps[static_cast<std::size_t>(turn.Angle) * 2 + (turn.Late ? 1 : 0)];
    }

    std::array<double, Directions> m_ux{}, m_uy{};
    std::vector<double> m_cos, m_sin; // by multiple of the slow step
    std::vector<SteadySweep> m_sweeps;
};

} // namespace rotavex
