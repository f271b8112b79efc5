// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/PlanReplay.h"

#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/Game.h"
#include "game/PlanPlayer.h"
#include "solver/HeadlessGame.h"
#include "support/Convert.h"

namespace rotavex {

namespace {

// The plan's keys after every frame; the goal's frame and score are taken before the stage
// clear moves on to the next stage.
class GoalWatcher final : public PlanPlayer {
public:
    GoalWatcher(const Plan& plan, ReplayResult& result) : PlanPlayer(plan), m_result(result) {}

    void AfterFrame(Game& game, FrameResult frame) override
    {
        // The base class handles the frame first; FramesPlayed() and Done() are read only after
        // that.
        PlanPlayer::AfterFrame(game, frame);
        // Tested before Done(), so a plan whose last frame is the goal frame records its result
        // and does not pause.
        if (frame == FrameResult::Goal) {
            m_result.GoalFrame = FramesPlayed();
            // Score text that does not read as a number counts as 0.
            m_result.Score =
                static_cast<std::int64_t>(TextToDouble(game.Ui.Score.Text).value_or(0));
        } else if (Done() && !game.Play.StopLoop) {
            // A plan that ends short of the goal: pause, so that the loop ends.
            PauseOrResume(game);
        }
    }

private:
    ReplayResult& m_result;
};

} // namespace

ReplayResult ReplayHeadless(const std::string& setPath, const Plan& plan)
{
    ReplayResult result;
    HeadlessGame headless;
    // On failure GoalFrame and FramesPlayed stay 0, and only Problem tells this from a missed
    // goal.
    if (auto problem = headless.Prepare(setPath, plan.Stage, plan.Difficulty)) {
        result.Problem = *problem;
        return result;
    }
    Game& game = headless.G();
    // The watcher keeps a reference to result and fills in GoalFrame and Score while the loop
    // runs.
    GoalWatcher watcher(plan, result);
    StartPlan(game, watcher);
    OnTmrMain(game);
    Detach(game, watcher);

    result.FramesPlayed = watcher.FramesPlayed();
    return result;
}

std::optional<std::string> ReplayMismatch(const ReplayResult& result, const Plan& plan)
{
    // Comes first, as GoalFrame is 0 here too and would read as a missed goal.
    if (!result.Problem.empty()) return result.Problem;
    const std::string frames = std::to_string(plan.Frames.size());
    if (result.GoalFrame == 0) {
        return "the plan did not reach the goal in its " + frames + " frames (" +
               std::to_string(result.FramesPlayed) + " were played)";
    }
    // The goal must fall exactly on the last frame: a 57-frame plan that gets there in frame 55 is
    // a mismatch, whatever its score.
    if (result.GoalFrame != static_cast<int>(plan.Frames.size())) {
        return "the plan reached the goal in frame " + std::to_string(result.GoalFrame) +
               ", not in its last frame " + frames;
    }
    if (result.Score != plan.Score) {
        return "the plan reached the goal with score " + std::to_string(result.Score) +
               ", not the " + std::to_string(plan.Score) + " it claims";
    }
    return std::nullopt;
}

} // namespace rotavex
