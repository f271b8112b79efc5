// SPDX-License-Identifier: GPL-3.0-or-later
// Playing a recorded run or a plan again on its stage without a window: to tell whether it still
// plays as it was played (the solver vouching for its plans, --replay, Watch, the store of runs),
// to follow its arm (the ghost, the editor's drawn path) and to take its score. The one replay.
#pragma once

#include "game/Controls.h"
#include "game/Plan.h"
#include "game/PlayState.h"

#include <optional>
#include <string>
#include <vector>

namespace rotavex {

// What a run or a plan came to when played again.
struct ReplayOutcome {
    std::string Problem; // why the set or the stage could not be played; else empty
    int Frames = 0;      // live frames played
    // How the game ended; none when the input ran out with the arm still going.
    std::optional<RunEnd> End;
    std::int64_t Score = 0; // the score when it ended, or after the last frame played
    // The arm (Line1) and the tip, client pixels, after each live frame.
    std::vector<ArmLine> Arms;
    std::vector<ScreenPoint> Tips;
};

class AnsweredMessages;
struct Game;

// Sets game up as the Load command and the stage clears would for playing stage n of the set
// at setPath: silent, no waiting between frames, the input mode and the difficulty given (before
// loading: the difficulty decides the stage's time). The problem, in the game's own words (the
// last of messages, which its boxes went to), or nothing.
std::optional<std::string> PrepareHeadless(Game& game, AnsweredMessages& messages,
                                           const std::string& setPath, std::int32_t n,
                                           Difficulty difficulty, InputMode input);

// Plays plan on stage plan.Stage of the set at setPath from scratch, headless: its difficulty
// and input mode, no sound, the frames one after another. Nothing is written, and the stage
// clear or game over that would follow is not played.
ReplayOutcome ReplayHeadlessly(const std::string& setPath, const Plan& plan);

// Why plan no longer fits its stage, in English, or nothing: the set or the stage cannot be
// played, a run's stage has changed since (its StageHash differs), or the replay ends otherwise
// than recorded (a plan is recorded reaching the goal in its last frame). outcome, when given,
// receives the replay's (it is left empty when the stage has changed).
std::optional<std::string> RunMismatch(const std::string& setPath, const Plan& plan,
                                       ReplayOutcome* outcome = nullptr);

} // namespace rotavex
