// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/SolverAdapter.h"

#include "game/HeadlessReplay.h"
#include "solver/StageSearch.h"
#include "stages/StageSettings.h"

#include <atomic>

namespace rotavex {

StageCheck CheckStage(const std::string& setPath, std::int32_t stage, Difficulty difficulty,
                      std::int64_t maxStates,
                      const std::function<bool(std::int64_t states)>& keepGoing)
{
    SearchLimits limits;
    limits.MaxStates = maxStates;
    // limits holds the address of this flag, so it must live until SolveStage returns.
    std::atomic<bool> cancel = false;
    limits.Cancel = &cancel;
    limits.Progress = [&](const SearchProgress& progress) {
        // Once set, the flag stays set, even if a later call of keepGoing returns true.
        if (!keepGoing(progress.States)) cancel = true;
    };
    const StageVerdict verdict = SolveStage(setPath, stage, difficulty, limits);

    StageCheck check;
    check.Verdict = verdict.Verdict == Verdict::Clearable      ? StageCheck::Outcome::Clearable
                    : verdict.Verdict == Verdict::NotClearable ? StageCheck::Outcome::NotClearable
                                                               : StageCheck::Outcome::Unknown;
    check.Complete = verdict.Exhausted;
    check.States = verdict.States;
    check.Seconds = verdict.Seconds;
    check.Cancelled = verdict.Cancelled;
    check.Problem = verdict.Problem;
    // Without a plan, the score, frames, plan and path keep their defaults. With one, the path
    // comes from playing it again in a game of its own.
    if (verdict.BestPlan) {
        check.Score = verdict.BestPlan->Score;
        check.Frames = static_cast<int>(verdict.BestPlan->Frames.size());
        check.Plan = verdict.BestPlan;
        check.TipPath = TipPath(setPath, *verdict.BestPlan);
    }
    return check;
}

std::vector<QPoint> TipPath(const std::string& setPath, const Plan& plan)
{
    std::vector<QPoint> path;
    for (const ScreenPoint& tip : ReplayHeadlessly(setPath, plan).Tips)
        path.emplace_back(tip.x - FieldLeft, tip.y);
    return path;
}

} // namespace rotavex
