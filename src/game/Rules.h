// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers that make the rules of play. The game plays by them, and the stage solver derives
// its bounds from them, so that a changed rule cannot leave a solver verdict silently wrong.
#pragma once

#include <cstdint>

namespace rotavex {

// Turning steps per frame, radians in single precision (bit patterns 3E32B8BA and 3DB2B8BA), and
// the angle at which a turn is complete (40C90FD1).
inline constexpr float NormalTurnStep = 0.1745328f;
inline constexpr float SlowTurnStep = 0.0872664f;
inline constexpr float FullTurn = 6.2831808f;

// Pixels the pivot moves for an arrow key: once for the press, once more in each frame it is held.
inline constexpr std::int32_t PivotStep = 7;
// Pixels the arm grows or shrinks for Z, X or a mouse button, per press and per held frame.
inline constexpr std::int32_t LengthStep = 5;
// The length an arm takes when shrinking would leave it at 0 or less.
inline constexpr std::int32_t ShortestArm = 5;
// Most pixels the pivot follows the cursor on each axis in one frame.
inline constexpr std::int32_t MouseFollow = 10;

// An item: the half-speed frames and the time it adds.
inline constexpr std::int32_t ItemSlowFrames = 60;
inline constexpr std::int32_t ItemTimeBonus = 30;
// The score is the time left plus this times the square of the items collected.
inline constexpr std::int32_t ItemScoreFactor = 10;

// Circles of the death animation; the last one ends the game.
inline constexpr int DeathCircles = 8;

} // namespace rotavex
