// SPDX-License-Identifier: GPL-3.0-or-later
// The best score a search state can still reach: what lets a search stop and call its best
// plan the best there is.
#pragma once

#include "solver/FrameSnapshot.h"
#include "solver/GoalDistances.h"
#include "solver/OpenReach.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace rotavex {

struct Game;

// A bound on the score, and the least cost of the frames to the goal that goes with it.
struct ScoreAtMost {
    std::int64_t Score = 0;
    std::int64_t Cost = 0;
};

class ScoreBound {
public:
    // For the stage the game holds, whose items are those given; hard: items are free space.
    ScoreBound(const Game& game, const StageItems& items, bool hard);

    // An upper bound on the goal score of every plan on from s (a state after at least one
    // frame), or nothing when no plan on from s can reach the goal. Without a starting length
    // above 0 the time need not fall and nothing bounds the score: the largest number, or
    // nothing when the goal is out of every reach.
    // With `beyond`, a bound at or below it may be a looser one found sooner: it says as well
    // that s cannot beat beyond.
    std::optional<ScoreAtMost> BestPossible(const FrameSnapshot& s,
                                            std::optional<std::int64_t> beyond = {}) const;

    // The least time any plan from s spends before its goal frame (the goal frame costs none).
    std::int64_t CostToGoal(const FrameSnapshot& s) const;
    // The least time a frame whose new arm length is radius costs.
    std::int64_t FrameCostAtLeast(std::int32_t radius) const;

    const GoalDistances& Distances() const { return m_distances; }

private:
    // The open bound from s's tip to the regions, as long as no item is taken.
    std::int64_t OpenFrames(const std::vector<PixelRegion>& regions, const FrameSnapshot& s,
                            const std::optional<OpenReach::SteadyTurn>& steady,
                            std::int64_t atLeast, std::int64_t atMost) const;
    // The cost to the goal on every plan: the straight bound's and the turn table's.
    std::int64_t AnyCostToGoal(const FrameSnapshot& s) const;

    // The least cost from a tip that has just taken item i, with a length in group g or a
    // longer one it grows to on the way (a group a frame, each costing 1 or more), to the goal:
    // the least over j >= 0 of j + the least cost at group g + j.
    std::int64_t FromItem(int item, int group) const;
    // The least cost from a tip that has just taken item i at angle index angle, with a length
    // in group g or a shorter one, to the goal (no waiting to grow counted).
    std::int64_t FromItemAt(int item, int angle, int group) const;

    // OpenReach::SteadyTurnOf, remembered by the angle's bits: a search meets few angles.
    std::optional<OpenReach::SteadyTurn> SteadyTurnOf(float angle, std::int32_t slowFrames) const;

    const StageItems& m_items;
    bool m_hard;
    bool m_bounded;
    std::int32_t m_startRadius;
    GoalDistances m_distances;
    OpenReach m_open;
    std::vector<PixelRegion> m_goals;               // the goal cells' groups, each as a rectangle
    std::vector<std::vector<PixelRegion>> m_itemAt; // each item's cell
    std::vector<std::vector<std::int64_t>> m_fromItem;   // per item, per length group
    std::vector<std::vector<std::int64_t>> m_fromItemAt; // per item, per angle and length group
    struct KnownTurn {
        std::uint32_t Bits = 0;
        bool Known = false;
        std::optional<OpenReach::SteadyTurn> Turn;
    };
    mutable std::array<KnownTurn, 1024> m_turns{};
    // OpenFrames answers, remembered: the choices of keys from one state often leave the tip,
    // the length and the angle alike, and the open bound depends on nothing else.
    struct KnownFrames {
        std::int32_t TipX = 0, TipY = 0, Radius = 0;
        std::uint32_t AngleBits = 0;
        std::int32_t SlowFrames = -1; // -1: empty
        HeldKeys Held = 0;
        const std::vector<PixelRegion>* Regions = nullptr;
        std::int64_t AtLeast = 0, AtMost = 0, Frames = 0;
    };
    mutable std::vector<KnownFrames> m_knownFrames = std::vector<KnownFrames>(8192);
};

} // namespace rotavex
