// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MapWarnings.h"

#include "game/Rules.h"

#include <cmath>
#include <numbers>

namespace rotavex {

namespace {

// Looks through an edited map for its start cells, a goal and runs of wall so thin that the tip
// can cross them in one frame. FindWarnings first gets the step length from LargestTipStep, then
// passes rows and columns to MarkThinRuns, which appends to one list that is finally reduced to
// distinct cells. UsedStart and PivotOnStart turn the starts found into the pivot's position.
bool IsWall(std::int32_t value)
{
    return value == CellWallA || value == CellWallB;
}

// Marks the thin runs of wall along one line of cells: count cells from first, each step further.
void MarkThinRuns(const EditMap& map, CellPos first, CellPos step, int count, double tipStep,
                  std::vector<CellPos>& thin)
{
    const auto cellAt = [&](int i) {
        return CellPos{first.Row + step.Row * i, first.Column + step.Column * i};
    };
    int i = 0;
    while (i < count) {
        if (!IsWall(map.At(cellAt(i)))) {
            ++i;
            continue;
        }
        const int begin = i;
        while (i < count && IsWall(map.At(cellAt(i))))
            ++i;
        // A run against the field's edge has nothing beyond it to jump to.
        const bool between = begin > 0 && i < count;
        // The comparison is strict: with blocks of 10 pixels a run of two cells is thin at a step
        // of 20.5, but not at 20.
        if (between && (i - begin) * map.BlockSize() < tipStep) {
            for (int j = begin; j < i; ++j)
                thin.push_back(cellAt(j));
        }
    }
}

} // namespace

double LargestTipStep(std::int32_t radius)
{
    // The chord grows with the radius, so a longer arm makes thicker walls count as thin.
    const double chord = 2.0 * radius * std::sin(static_cast<double>(NormalTurnStep) / 2.0);
    return chord + PivotStep * std::numbers::sqrt2;
}

MapWarnings FindWarnings(const EditMap& map, std::int32_t radius)
{
    MapWarnings warnings;
    warnings.TipStep = LargestTipStep(radius);
    for (int row = 0; row < map.Rows(); ++row) {
        for (int column = 0; column < map.Columns(); ++column) {
            const std::int32_t value = map.At({row, column});
            if (value == CellStart) warnings.Starts.push_back({row, column});
            if (value == CellGoal) warnings.HasGoal = true;
        }
    }
    std::vector<CellPos> thin;
    for (int row = 0; row < map.Rows(); ++row)
        MarkThinRuns(map, {row, 0}, {0, 1}, map.Columns(), warnings.TipStep, thin);
    for (int column = 0; column < map.Columns(); ++column)
        MarkThinRuns(map, {0, column}, {1, 0}, map.Rows(), warnings.TipStep, thin);
    // A cell thin both across and down is listed once.
    std::vector<bool> seen(map.CellCount(), false);
    for (const CellPos cell : thin) {
        const std::size_t index = map.IndexOf(cell);
        if (seen[index]) continue;
        seen[index] = true;
        warnings.ThinWalls.push_back(cell);
    }
    return warnings;
}

std::optional<CellPos> UsedStart(const MapWarnings& warnings)
{
    if (warnings.Starts.empty()) return std::nullopt;
    // FindWarnings pushes starts with rows in the outer loop; swapping its loops would change
    // which one is last here.
    return warnings.Starts.back();
}

FieldPoint PivotOnStart(CellPos start, std::int32_t blockSize)
{
    // The centre of the cell: column 3 with blocks of 10 gives 3 * 10 + 5 = 35.
    return {start.Column * blockSize + blockSize / 2, start.Row * blockSize + blockSize / 2};
}

} // namespace rotavex
