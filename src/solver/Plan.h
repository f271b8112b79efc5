// A plan: the keys held in each live frame of one stage, from Start to the goal.
#pragma once

#include "game/Options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rotavex {

// The keys held during one live frame, one bit per key.
using HeldKeys = std::uint8_t;
inline constexpr HeldKeys HeldUp = 1;
inline constexpr HeldKeys HeldDown = 2;
inline constexpr HeldKeys HeldLeft = 4;
inline constexpr HeldKeys HeldRight = 8;
inline constexpr HeldKeys HeldGrow = 16;   // Z
inline constexpr HeldKeys HeldShrink = 32; // X
inline constexpr int HeldKeyCombinations = 64;

// "hard", "normal", "easy".
std::string_view DifficultyName(Difficulty difficulty);
std::optional<Difficulty> DifficultyFromName(std::string_view name);

// The letters of the held keys in the order U D L R Z X ("UL", "Z"), or "-" for none.
std::string HeldKeysText(HeldKeys keys);
// The reverse of HeldKeysText; letters in any order, each at most once. Nothing for bad text.
std::optional<HeldKeys> HeldKeysFromText(std::string_view text);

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
