// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/FrameModel.h"

#include "game/Game.h"
#include "game/Rules.h"
#include "support/Convert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace rotavex {

namespace {

// The keys in the order ChangeHeldKeys takes them.
constexpr HeldKeys KeyOrder[] = {HeldUp, HeldDown, HeldLeft, HeldRight, HeldGrow, HeldShrink};

// The frame's time update on whole numbers: the game reads the time text as a double, takes
// StartRadius / |ArmRadius| off in hundredths rounded down, and writes the whole units back.
std::int64_t TimeAfter(std::int64_t timeLeft, const PlayState& play)
{
    // With 100 left, StartRadius 50 and ArmRadius 30, q is 1.67, the hundredths are 9833 and the
    // result is 98: a started unit counts as a whole one.
    const auto t = static_cast<double>(timeLeft);
    const double q = static_cast<double>(play.StartRadius) / std::abs(play.ArmRadius);
    double hundredths = std::floor((t - q) * 100);
    constexpr double Limit = 9.0e18;
    // An arm of 0 makes q infinite or NaN. NaN becomes 0 and infinities are limited, so that the
    // cast below stays within 64 bits; Step then ends the frame as crashed.
    hundredths = std::isnan(hundredths) ? 0 : std::fmax(-Limit, std::fmin(Limit, hundredths));
    return static_cast<std::int64_t>(hundredths) / 100;
}

} // namespace

// The items are held by reference and must outlive the model; play state, settings and map are
// copies, so frames worked out here leave the game untouched.
FrameModel::FrameModel(const Game& game, StageItems& items)
    : m_items(items), m_play(game.Play), m_stage(game.Stage), m_map(game.StageMap),
      m_hard(game.Ui.Menus.mnuDifHard.Checked)
{
    // Step loads neither field from a snapshot, so they are set once here.
    m_play.IsDead = false;
    m_play.MouseButtonState = 0;
}

const FrameModel::Turn& FrameModel::TurnOf(float angle)
{
    const auto bits = std::bit_cast<std::uint32_t>(angle);
    // Each angle has one slot, and another angle falling on it simply replaces it. Known is needed
    // because the bits of angle 0 are all zero, so an unused slot would otherwise pass for it,
    // with a cosine of 0.
    Turn& turn = m_turns[(bits ^ (bits >> 9) ^ (bits >> 18)) % m_turns.size()];
    if (!turn.Known || turn.AngleBits != bits) {
        const double wide = angle;
        turn = {bits, true, std::cos(wide), std::sin(wide)};
    }
    return turn;
}

void FrameModel::ComputeTip()
{
    // Screen rows grow downward, hence the minus for the sine: at angle 0 the tip lies ArmRadius
    // to the right of the pivot, on the same row.
    const Turn& turn = TurnOf(m_play.ArmAngle);
    m_play.TipX = RoundToLong(m_play.PivotX + turn.Cos * m_play.ArmRadius);
    m_play.TipY = RoundToLong(m_play.PivotY - turn.Sin * m_play.ArmRadius);
}

void FrameModel::Repivot()
{
    // The inverse of ComputeTip: the tip stays and the pivot moves. It needs the angle that the
    // tip was placed with, so it has to run before the angle advances.
    const Turn& turn = TurnOf(m_play.ArmAngle);
    m_play.PivotX = RoundToLong(m_play.TipX - turn.Cos * m_play.ArmRadius);
    m_play.PivotY = RoundToLong(m_play.TipY + turn.Sin * m_play.ArmRadius);
}

void FrameModel::ChangeArmLength(std::int32_t delta)
{
    // The sum is taken in 64 bits so that a very long arm cannot overflow; it stops at the 32-bit
    // maximum, and a length of 0 or less becomes ShortestArm.
    const std::int64_t length = std::int64_t{m_play.ArmRadius} + delta;
    m_play.ArmRadius = static_cast<std::int32_t>(
        std::min<std::int64_t>(length, std::numeric_limits<std::int32_t>::max()));
    if (m_play.ArmRadius <= 0) m_play.ArmRadius = ShortestArm;
    Repivot();
}

// What OnKeyDown does for a key in keyboard mode while the arm lives.
void FrameModel::Press(HeldKeys key)
{
    switch (key) {
    case HeldUp: m_play.PivotY -= PivotStep; break;
    case HeldDown: m_play.PivotY += PivotStep; break;
    case HeldLeft: m_play.PivotX -= PivotStep; break;
    case HeldRight: m_play.PivotX += PivotStep; break;
    case HeldGrow: ChangeArmLength(+LengthStep); break;
    case HeldShrink: ChangeArmLength(-LengthStep); break;
    default: break;
    }
}

// ApplyHeldKeys: the arrows, then the length, which puts the pivot back behind the tip.
void FrameModel::ApplyHeld(HeldKeys held)
{
    // The order matters: a length change works the pivot out anew from the tip, so arrow moves
    // made before it in the same frame are lost.
    if (held & HeldUp) m_play.PivotY -= PivotStep;
    if (held & HeldDown) m_play.PivotY += PivotStep;
    if (held & HeldLeft) m_play.PivotX -= PivotStep;
    if (held & HeldRight) m_play.PivotX += PivotStep;
    if (held & HeldGrow) ChangeArmLength(+LengthStep);
    if (held & HeldShrink) ChangeArmLength(-LengthStep);
}

// Loads the snapshot into m_play, applies keys, turns the arm, tests the tip, then settles items
// and time. The early returns leave next unset, apart from the score at the goal.
FrameResult FrameModel::Step(const FrameSnapshot& s, HeldKeys keys, FrameSnapshot& next)
{
    PlayState& play = m_play;
    play.ArmAngle = s.ArmAngle;
    play.ArmRadius = s.ArmRadius;
    play.SlowFrames = s.SlowFrames;
    play.TipX = s.TipX;
    play.TipY = s.TipY;
    play.PivotX = s.PivotX;
    play.PivotY = s.PivotY;

    // Releases change nothing but the flags; presses act at once, in the handlers' order.
    for (const HeldKeys key : KeyOrder) {
        // A newly pressed key acts here and again in ApplyHeld, so an arrow moves the pivot by two
        // steps in its first frame.
        if ((keys & key) && !(s.Held & key)) Press(key);
    }
    ApplyHeld(keys);
    AdvanceAngle(play);
    ComputeTip();
    // Tested before the map is consulted, so that the cell lookup only gets a tip inside the
    // field.
    if (!TipInField(play)) return FrameResult::Crashed;

    const std::int32_t cell = CellUnderTip(play, m_stage, m_map);
    if (cell == CellWallA || cell == CellWallB) return FrameResult::Crashed;
    if (cell == CellGoal) {
        next.Score = s.Score;
        return FrameResult::Goal;
    }
    std::int64_t timeLeft = s.TimeLeft;
    std::uint32_t itemSet = s.ItemSet;
    std::int32_t itemCount = s.ItemCount;
    if (cell == CellItem && !m_hard) {
        // With blocks of 20, a tip at row pixel 45 and 65 right of FieldLeft gives row 2, column
        // 3. The map copy keeps showing taken items, so the set decides whether this one still
        // counts.
        const int item = m_items.ItemAt(play.TipY / m_stage.BlockSize,
                                        (play.TipX - FieldLeft) / m_stage.BlockSize);
        if (!m_items.Taken(itemSet, item)) {
            play.SlowFrames += ItemSlowFrames;
            ++itemCount;
            timeLeft += ItemTimeBonus;
            itemSet = m_items.WithItemTaken(itemSet, item, itemCount);
        }
    }
    // Uses the arm length after this frame's keys, and comes after the item bonus, which can
    // therefore save a frame that would have run out of time.
    timeLeft = TimeAfter(timeLeft, play);
    if (timeLeft <= 0) return FrameResult::Crashed;

    next.ArmAngle = play.ArmAngle;
    next.ArmRadius = play.ArmRadius;
    next.SlowFrames = play.SlowFrames;
    next.ItemCount = itemCount;
    next.TipX = play.TipX;
    next.TipY = play.TipY;
    next.PivotX = play.PivotX;
    next.PivotY = play.PivotY;
    next.TimeLeft = timeLeft;
    const auto items = static_cast<std::int64_t>(itemCount);
    next.Score = timeLeft + items * items * ItemScoreFactor;
    // The id moves to the set whose score less time matches the score just computed.
    next.ItemSet = m_items.AfterTimeUpdate(itemSet);
    next.Held = keys;
    next.IsDead = false;
    return FrameResult::Alive;
}

} // namespace rotavex
