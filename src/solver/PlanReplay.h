// SPDX-License-Identifier: GPL-3.0-or-later
// Checking a plan: playing it through the game's own frame loop without a window.
#pragma once

#include "game/Plan.h"

#include <optional>
#include <string>

namespace rotavex {

struct ReplayResult {
    int GoalFrame = 0;      // the frame whose tip reached the goal, 0 for none
    std::int64_t Score = 0; // the Score text then
    int FramesPlayed = 0;
    std::string Problem; // why the set or the stage could not be played, else empty
};

// Plays the plan's stage of the set at setPath from scratch on a headless game, in keyboard
// mode at the plan's difficulty, with nothing written to the set.
ReplayResult ReplayHeadless(const std::string& setPath, const Plan& plan);

// Whether the replay reached the goal with the plan's score, or what went wrong, in English.
std::optional<std::string> ReplayMismatch(const ReplayResult& result, const Plan& plan);

} // namespace rotavex
