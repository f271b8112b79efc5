// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/PlayState.h"

#include "support/Convert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rotavex {

void ComputeTip(PlayState& play)
{
    const double angle = play.ArmAngle;
    play.TipX = RoundToLong(play.PivotX + std::cos(angle) * play.ArmRadius);
    play.TipY = RoundToLong(play.PivotY - std::sin(angle) * play.ArmRadius);
}

void Repivot(PlayState& play)
{
    const double angle = play.ArmAngle;
    play.PivotX = RoundToLong(play.TipX - std::cos(angle) * play.ArmRadius);
    play.PivotY = RoundToLong(play.TipY + std::sin(angle) * play.ArmRadius);
}

void ChangeArmLength(PlayState& play, std::int32_t delta)
{
    // The floor replaces only results of 0 or less: 7 shrinks to 2, and 2 shrinks to 5. A stage
    // may start the arm at the largest 32-bit length; it stays there rather than overflow.
    const std::int64_t length = std::int64_t{play.ArmRadius} + delta;
    play.ArmRadius = static_cast<std::int32_t>(
        std::min<std::int64_t>(length, std::numeric_limits<std::int32_t>::max()));
    if (play.ArmRadius <= 0) play.ArmRadius = ShortestArm;
    Repivot(play);
}

bool AdvanceAngle(PlayState& play)
{
    bool slowDownEnded = false;
    if (play.SlowFrames != 0) {
        play.ArmAngle += SlowTurnStep;
        --play.SlowFrames;
        slowDownEnded = play.SlowFrames == 0;
    } else {
        play.ArmAngle += NormalTurnStep;
    }
    // The wrap drops the overshoot: a turn is exactly 36 normal (or 72 slow) steps.
    if (play.ArmAngle >= FullTurn) play.ArmAngle = 0;
    return slowDownEnded;
}

bool TipInField(const PlayState& play)
{
    if (play.TipX <= FieldLeft || play.TipX >= FieldLeft + FieldWidth) return false;
    return play.TipY > 0 && play.TipY < FieldHeight;
}

std::int32_t CellUnderTip(const PlayState& play, const StageSettings& stage, const StageGrid& map)
{
    const int row = play.TipY / stage.BlockSize;
    const int column = (play.TipX - FieldLeft) / stage.BlockSize;
    return map.Cell(row, column);
}

} // namespace rotavex
