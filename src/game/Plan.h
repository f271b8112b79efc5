// SPDX-License-Identifier: GPL-3.0-or-later
// A plan: the keys held in each live frame of one stage, from Start to the goal. A recorded run
// is a plan with what else its game took in: how it was played, what it started from, the
// presses between frames and, in mouse mode, the pivot's motion.
#pragma once

#include "game/HeldKeys.h"
#include "game/Options.h"
#include "game/PlayState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rotavex {

// "hard", "normal", "easy".
std::string_view DifficultyName(Difficulty difficulty);
std::optional<Difficulty> DifficultyFromName(std::string_view name);

enum class InputMode { Keyboard, Mouse };

// How a recorded game ended.
enum class RunEnd {
    Goal,  // its last frame reached a goal
    Crash, // its last frame hit a wall, left the field or used up the time
    Abort, // Abort ended it after its last frame
};

// What one live frame of a recorded game took in beyond the held keys.
struct RecordedFrame {
    // The presses the game acted on since the frame before (since Start for the first), in
    // order: key letters U D L R Z X in keyboard mode, button digits 1 (left) and 2 (right) in
    // mouse mode. A key repeat is one more press.
    std::string Presses;
    ScreenPoint Motion;      // mouse mode: the pivot's motion the frame took from the cursor
    std::int32_t Button = 0; // mouse mode: MouseButtonState during the frame

    friend bool operator==(const RecordedFrame&, const RecordedFrame&) = default;
};

// What a recorded game adds to its plan.
struct RunRecord {
    InputMode Input = InputMode::Keyboard;
    std::int32_t Fps = 10; // the frame rate it was played at: 0 (no waiting), 5, 10 or 30
    // Tells the stage it was played on from a changed one: StageHash (stages/StageHash.h).
    std::string StageHash;
    // At Start: the pivot where the drawing and the moves before Start put it, the tip that
    // length changes before the first frame work from, the keys held and the mouse button.
    ScreenPoint StartPivot;
    ScreenPoint StartTip;
    HeldKeys StartHeld = 0;
    std::int32_t StartButton = 0;
    RunEnd End = RunEnd::Goal;
    std::vector<RecordedFrame> Frames; // one per frame of the plan, in the same order

    friend bool operator==(const RunRecord&, const RunRecord&) = default;
};

// The text format, one item per line, lines ending in LF (CR LF is read too). A plan:
//
//   rotavex-plan 1
//   set: rotavex.sts          the stage set's file name, as bytes; a CR or LF in it is written
//                             as "?", so that what is read is what was written
//   stage: 3
//   difficulty: normal
//   frames: 57                the number of frame lines below
//   score: 283                the score shown when the goal is reached
//   ---
//   L                         the keys held in live frame 1
//   UL                        ... frame 2, and so on to the goal frame
//
// A plan's replay presses and releases keys between frames as the held keys change. A recorded
// run is version 2, with more header items (all of them needed) and frame lines that say what
// was pressed:
//
//   rotavex-plan 2
//   set: rotavex.sts
//   stage: 3
//   difficulty: normal
//   input: keyboard           or mouse
//   fps: 10                   0 (NoWait), 5, 10 or 30
//   stage-hash: 5f1c0e7a9b3d2468
//   start: 259 145 0 0        the pivot's x and y, then the tip's, at Start
//   held: -                   the keys held at Start
//   button: 0                 the mouse button held at Start: 0 none, 1 left, 2 right
//   end: goal                 goal, crash or abort
//   frames: 57
//   score: 283                the score when the game ended
//   ---
//   keyboard mode: the keys held in the frame, then "+" and the keys pressed since the frame
//   before when there were any ("L +LL": Left pressed twice, a key repeat, and held);
//   mouse mode: the pivot's motion in x and y (-10 to 10), the button held (0, 1, 2), then "+"
//   and the buttons pressed since the frame before when there were any ("4 -2 1 +1").
//
// Lines starting with "#" are comments, allowed anywhere.
struct Plan {
    std::string SetFileName;
    std::int32_t Stage = 1;
    rotavex::Difficulty Difficulty = Difficulty::Normal;
    std::int64_t Score = 0;
    std::vector<HeldKeys> Frames; // keyboard mode's held keys; 0 in mouse mode
    std::optional<RunRecord> Run; // a recorded game's; none for a plan

    friend bool operator==(const Plan&, const Plan&) = default;
};

std::string PlanToText(const Plan& plan);

// The plan in text, or nothing with the reason (naming the line) in problem.
std::optional<Plan> PlanFromText(std::string_view text, std::string& problem);

// Reads a plan file; on failure the reason names the file.
std::optional<Plan> ReadPlanFile(const std::string& path, std::string& problem);
// Writes a plan file atomically (a temporary file beside it, then a rename), so an earlier plan
// of the same name is either kept whole or replaced whole.
bool WritePlanFile(const std::string& path, const Plan& plan, std::string& problem);

} // namespace rotavex
