// The frame loop: it runs inside one event of the loop timer, frame after frame, until StopLoop.
#pragma once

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
// changed state on its next frame.
void OnTmrMain(Game& game);

// One frame of the loop, without the event processing and pacing around it.
void RunFrame(Game& game, FrameLoopRun& run);

// One live frame: steer, turn, move the trail, test the tip against the field and the map.
void RunLiveFrame(Game& game);
// One step of the death animation; the eighth ends in GameOver.
void RunDeadFrame(Game& game, FrameLoopRun& run);
// After the death animation: the message, the stage reloaded, the ready situation.
void GameOver(Game& game);

} // namespace rotavex
