#include "solver/PlanReplay.h"

#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/Game.h"
#include "solver/HeadlessGame.h"
#include "support/Convert.h"

namespace rotavex {

void PlanPlayer::BeforeFirstFrame(Game& game)
{
    m_played = 0;
    m_done = m_plan.Frames.empty();
    if (!m_done) ChangeHeldKeys(game, HeldKeysOf(game), m_plan.Frames.front());
}

void PlanPlayer::AfterFrame(Game& game)
{
    if (m_done) return;
    ++m_played;
    // A pause stops the loop too, but leaves the game to go on later.
    const bool ended = game.Play.IsDead || (game.Play.StopLoop && !game.Ui.Menus.mnuPause.Checked);
    if (ended || m_played >= static_cast<int>(m_plan.Frames.size())) {
        Finish(game);
        return;
    }
    ChangeHeldKeys(game, m_plan.Frames[static_cast<std::size_t>(m_played) - 1],
                   m_plan.Frames[static_cast<std::size_t>(m_played)]);
}

void PlanPlayer::Finish(Game& game)
{
    // After a crash the game ignores key releases, as it does for a player's.
    ChangeHeldKeys(game, HeldKeysOf(game), 0);
    m_done = true;
}

ReplayResult ReplayHeadless(const std::string& setPath, const Plan& plan)
{
    ReplayResult result;
    HeadlessGame headless;
    if (auto problem = headless.Prepare(setPath, plan.Stage, plan.Difficulty)) {
        result.Problem = *problem;
        return result;
    }
    Game& game = headless.G();
    PlanPlayer player(plan);
    headless.Events().BetweenFrames = [&] {
        player.AfterFrame(game);
        // A plan that ends short of the goal: pause, so that the loop ends.
        if (player.Done() && !game.Play.StopLoop) PauseOrResume(game);
    };

    Start(game);
    player.BeforeFirstFrame(game);
    OnTmrMain(game);

    result.FramesPlayed = player.FramesPlayed();
    const auto& goalScore = headless.Messages().GoalScore;
    if (goalScore) {
        result.GoalFrame = result.FramesPlayed;
        result.Score = static_cast<std::int64_t>(TextToDouble(*goalScore).value_or(0));
    }
    return result;
}

std::optional<std::string> ReplayMismatch(const ReplayResult& result, const Plan& plan)
{
    if (!result.Problem.empty()) return result.Problem;
    const std::string frames = std::to_string(plan.Frames.size());
    if (result.GoalFrame == 0) {
        return "the plan did not reach the goal in its " + frames + " frames (" +
               std::to_string(result.FramesPlayed) + " were played)";
    }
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
