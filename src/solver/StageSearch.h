// SPDX-License-Identifier: GPL-3.0-or-later
// Deciding whether a stage can be cleared with the keyboard, and how well: a best-first search
// over the keys held in each frame, run on the game's own frame logic.
#pragma once

#include "game/HeldKeys.h"
#include "game/Plan.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rotavex {

// How far a search has got, as it goes.
struct SearchProgress {
    std::int64_t States = 0; // kept so far, over its passes
    double Seconds = 0;
    std::optional<std::int64_t> BestScore; // of the best plan found so far
};

// A search is bounded by the game states it keeps, so that its answer is the same on every
// machine; a time bound can be added as a safety cap, at the price of answers that depend on the
// machine's speed.
struct SearchLimits {
    std::optional<double> MaxSeconds;
    std::int64_t MaxStates = 3'000'000; // per pass, about 60 bytes each
    // Stop at the first plan found: decides quickly, without looking for a better score.
    bool FirstPlanOnly = false;
    // The combinations of keys a plan may hold in a frame; empty: all of them. Fewer make a
    // smaller game, small enough for tests to try every plan of it against the search.
    std::vector<HeldKeys> Choices;
    // Another thread sets it to stop the search soon (within some thousands of states); the
    // verdict is then what a limit would leave, marked Cancelled.
    const std::atomic<bool>* Cancel = nullptr;
    // Told every few thousand states, on the searching thread.
    std::function<void(const SearchProgress&)> Progress;
};

enum class Verdict { Clearable, NotClearable, Unknown };

// "clearable", "not clearable", "unknown".
std::string_view VerdictText(Verdict verdict);

struct StageVerdict {
    std::int32_t Stage = 0;
    std::string StageName; // UTF-8
    rotavex::Verdict Verdict = Verdict::Unknown;
    // Every plan was considered (up to states that cannot do better): a found score is the
    // best there is, and no plan means the stage cannot be cleared.
    bool Exhausted = false;
    std::optional<Plan> BestPlan; // replayed and checked
    // A partial search's proof of how far its plan may be from the best: no plan scores more.
    // Nothing when the search could not tell, or was complete (the plan is the best there is).
    std::optional<std::int64_t> ScoreAtMost;
    bool Cancelled = false;
    std::int64_t States = 0;    // distinct game states kept
    std::int64_t FramesRun = 0; // live frames the search ran
    double Seconds = 0;
    double SecondsToFirstPlan = -1;
    // Why the stage could not be searched, or how a found plan failed its replay; else empty.
    std::string Problem;
};

// Searches stage `stage` of the set at setPath from Start, at the difficulty. A plan found is
// replayed from scratch on a fresh game before it is reported. Nothing is written to the set.
// The search runs on the calling thread with a game of its own, so a program may run it on a
// thread of its own (limits.Cancel and limits.Progress are for that); a QCoreApplication must
// exist for a stage's background picture to load.
StageVerdict SolveStage(const std::string& setPath, std::int32_t stage, Difficulty difficulty,
                        const SearchLimits& limits);

// The number of stages of the set, or nothing with the reason.
std::optional<std::int32_t> StageCountOf(const std::string& setPath, std::string& problem);

} // namespace rotavex
