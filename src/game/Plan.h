// SPDX-License-Identifier: GPL-3.0-or-later
// A plan: the keys held in each live frame of one stage, from Start to the goal.
#pragma once

#include "game/HeldKeys.h"
#include "game/Options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rotavex {

// "hard", "normal", "easy".
std::string_view DifficultyName(Difficulty difficulty);
std::optional<Difficulty> DifficultyFromName(std::string_view name);

// The text format, one item per line, lines ending in LF (CR LF is read too):
//
//   rotavex-plan 1
//   set: rotavex.sts          the stage set's file name, as bytes
//   stage: 3
//   difficulty: normal
//   frames: 57                the number of frame lines below
//   score: 283                the score shown when the goal is reached
//   ---
//   L                         the keys held in live frame 1
//   UL                        ... frame 2, and so on to the goal frame
//
// Lines starting with "#" are comments, allowed anywhere.
struct Plan {
    std::string SetFileName;
    std::int32_t Stage = 1;
    rotavex::Difficulty Difficulty = Difficulty::Normal;
    std::int64_t Score = 0;
    std::vector<HeldKeys> Frames;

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
