// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/SolverAdapter.h"

#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/Game.h"
#include "game/PlanPlayer.h"
#include "solver/HeadlessGame.h"
#include "solver/StageSearch.h"
#include "stages/StageSettings.h"

#include <atomic>

namespace rotavex {

namespace {

// Notes the tip after every frame of the plan.
class TipRecorder final : public PlanPlayer {
public:
    TipRecorder(const Plan& plan, std::vector<QPoint>& path) : PlanPlayer(plan), m_path(path) {}

    void AfterFrame(Game& game, FrameResult frame) override
    {
        // The horizontal position is shifted by FieldLeft to count from the field's edge. The
        // point is stored before the base class handles the frame.
        m_path.emplace_back(game.Play.TipX - FieldLeft, game.Play.TipY);
        PlanPlayer::AfterFrame(game, frame);
        // A plan that ends short of the goal: pause, so that the loop ends.
        if (Done() && !game.Play.StopLoop && frame != FrameResult::Goal) PauseOrResume(game);
    }

private:
    // Belongs to the caller and must outlive the recorder.
    std::vector<QPoint>& m_path;
};

} // namespace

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
    HeadlessGame headless;
    // Prepare returns something true on failure, and the path is then empty.
    if (headless.Prepare(setPath, plan.Stage, plan.Difficulty)) return path;
    Game& game = headless.G();
    TipRecorder recorder(plan, path);
    // The order matters: the recorder is attached, the loop runs until the goal or the pause in
    // AfterFrame ends it, and the recorder is detached while it still exists, as it is destroyed
    // before headless.
    StartPlan(game, recorder);
    OnTmrMain(game);
    Detach(game, recorder);
    return path;
}

} // namespace rotavex
