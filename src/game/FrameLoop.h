// SPDX-License-Identifier: GPL-3.0-or-later
// The frame loop: it runs inside one event of the loop timer, frame after frame, until StopLoop.
#pragma once

#include "game/Ports.h"

#include <cstdint>
#include <optional>
#include <string>

namespace rotavex {

struct Game;

// Values that belong to one run of the loop; a new run starts them afresh.
struct FrameLoopRun {
    std::string CaptionPrefix;   // the caption at entry followed by two blanks
    std::int32_t Period = 0;     // milliseconds per frame, 0 without pacing
    std::int32_t FrameCount = 0; // frames finished since the caption last showed a rate
    std::optional<std::uint32_t> NextDisplay; // tick of the next rate display; none: at once
    std::int32_t DeathStep = 0;               // circles drawn in the current death animation
};

// The loop timer's handler. Disarms the timer and runs the loop; when a run is already in
// progress (the timer was armed again during it) it returns at once and that run reads the
// changed state on its next frame. After each frame the observer is told, then a goal clears
// the stage and the end of the death animation ends the game.
void OnTmrMain(Game& game);

// One frame of the loop, without what the loop does after it: a live frame, or a step of the
// death animation once the arm is dead.
FrameResult RunFrame(Game& game, FrameLoopRun& run);

// One live frame: steer, turn, move the trail, test the tip against the field and the map, and
// take an item or let the time run down. Returns Alive, Crashed or Goal.
FrameResult RunLiveFrame(Game& game);
// One step of the death animation: Dying, or Lost for the last one.
FrameResult RunDeadFrame(Game& game, FrameLoopRun& run);

} // namespace rotavex
