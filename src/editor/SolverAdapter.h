// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's one way into the stage solver: a stage checked on a playable copy of the set,
// and the path of the tip along a plan found. Safe to call from a worker thread.
#pragma once

#include "game/Options.h"
#include "game/Plan.h"

#include <QPoint>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rotavex {

struct StageCheck {
    enum class Outcome { Clearable, NotClearable, Unknown };
    Outcome Verdict = Outcome::Unknown;
    bool Complete = false; // every plan was considered: the score is the best there is
    std::optional<std::int64_t> Score;
    int Frames = 0;
    std::int64_t States = 0;
    double Seconds = 0;
    bool Cancelled = false;
    std::string Problem; // why the stage could not be checked (the game's message), else empty
    std::optional<rotavex::Plan> Plan;
    std::vector<QPoint> TipPath; // field pixels, one point per frame of the plan
};

// The bound of a check: states kept, so that a verdict is the same on every machine.
inline constexpr std::int64_t CheckStateLimit = 3'000'000;

// Checks stage of the set at setPath at the difficulty, bounded by maxStates. keepGoing is asked
// now and then with the states kept so far; false cancels the search.
StageCheck CheckStage(const std::string& setPath, std::int32_t stage, Difficulty difficulty,
                      std::int64_t maxStates,
                      const std::function<bool(std::int64_t states)>& keepGoing);

// Where the tip is after each frame of plan on its stage of the set at setPath.
std::vector<QPoint> TipPath(const std::string& setPath, const Plan& plan);

} // namespace rotavex
