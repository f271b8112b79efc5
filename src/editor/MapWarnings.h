// SPDX-License-Identifier: GPL-3.0-or-later
// What an author should know about a map before playing it: where the game puts the pivot, and
// what would make the stage unplayable or unfair.
#pragma once

#include "editor/EditMap.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace rotavex {

// How far the tip can get in one frame at the arm length radius, in pixels: the chord of one
// normal turning step plus the pivot's diagonal step for two arrow keys held. A wall thinner
// than this can be jumped.
double LargestTipStep(std::int32_t radius);

struct MapWarnings {
    std::vector<CellPos> Starts; // in row order; the game puts the pivot on the last one
    bool HasGoal = false;
    std::vector<CellPos> ThinWalls; // wall cells of a run thinner than the tip's largest step
    double TipStep = 0;             // that step, in pixels
};

// The warnings for map at the starting arm length radius. A run of wall cells (0 or 1) across a
// row or down a column is thin when free or passable cells lie on both its sides and it is fewer
// pixels thick than LargestTipStep.
MapWarnings FindWarnings(const EditMap& map, std::int32_t radius);

// The start cell the game uses: the last one in row order.
std::optional<CellPos> UsedStart(const MapWarnings& warnings);

// The pivot the game puts on a start cell, in field pixels (0, 0 is the field's top-left).
struct FieldPoint {
    int X = 0;
    int Y = 0;
};
FieldPoint PivotOnStart(CellPos start, std::int32_t blockSize);

} // namespace rotavex
