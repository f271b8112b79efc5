// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/HeadlessReplay.h"

#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/Game.h"
#include "game/PlanPlayer.h"
#include "game/QuietPorts.h"
#include "game/StageDrawing.h"
#include "game/StageLoading.h"
#include "platform/PrivateProfile.h"
#include "stages/StageHash.h"
#include "stages/StageSetFile.h"
#include "support/Convert.h"

namespace rotavex {

namespace {

std::string EndText(std::optional<RunEnd> end, int frame, std::int64_t score)
{
    const std::string frames = std::to_string(frame);
    const std::string scored = " with score " + std::to_string(score);
    if (!end) return "is still going after its " + frames + " frames";
    switch (*end) {
    case RunEnd::Goal: return "reaches the goal in frame " + frames + scored;
    case RunEnd::Crash: return "crashes in frame " + frames + scored;
    case RunEnd::Abort: break;
    }
    return "is aborted after frame " + frames + scored;
}

} // namespace

std::optional<std::string> PrepareHeadless(Game& game, AnsweredMessages& messages,
                                           const std::string& setPath, std::int32_t n,
                                           Difficulty difficulty, InputMode input)
{
    FillPalette(game);
    // Sound never changes the play; without it a frame does less.
    if (game.Ui.Menus.mnuBGM.Checked) ToggleBgm(game);
    if (game.Ui.Menus.mnuSound.Checked) ToggleSound(game);
    ChooseFrameRate(game, 0);
    if (input == InputMode::Mouse)
        ChooseMouse(game);
    else
        ChooseKeyboard(game);
    ChooseDifficulty(game, difficulty);
    messages.Texts.clear();
    const auto lastMessage = [&messages](const std::string& fallback) {
        return messages.Texts.empty() ? fallback : messages.Texts.back();
    };
    if (!LoadStageSet(game, setPath)) return lastMessage("The stage set cannot be loaded.");
    if (n < 1 || n > game.Stage.StageCount) return NoSuchStage(setPath, game.Stage.StageCount, n);
    if (n != 1 && !LoadStage(game, n))
        return lastMessage("Stage " + std::to_string(n) + " cannot be loaded.");
    // A background picture that cannot be shown is reported but does not stop the play.
    messages.Texts.clear();
    return std::nullopt;
}

ReplayOutcome ReplayHeadlessly(const std::string& setPath, const Plan& plan)
{
    ReplayOutcome outcome;
    QuietPorts ports;
    DiskProfileFiles profiles; // read only: nothing here writes a set
    Game game(ports.With(profiles));
    const InputMode input = plan.Run ? plan.Run->Input : InputMode::Keyboard;
    if (auto problem =
            PrepareHeadless(game, ports.Messages, setPath, plan.Stage, plan.Difficulty, input)) {
        outcome.Problem = *problem;
        return outcome;
    }

    PlanPlayer player(plan);
    StartPlan(game, player);
    FrameLoopRun run;
    // The frames the input covers, and the first of the death animation after an Abort.
    const std::size_t mostFrames = plan.Frames.size() + 1;
    for (std::size_t frame = 0; frame < mostFrames && !outcome.End; ++frame) {
        const FrameResult result = RunFrame(game, run);
        const bool live = result == FrameResult::Alive || result == FrameResult::Crashed ||
                          result == FrameResult::Goal;
        if (live) {
            ++outcome.Frames;
            outcome.Arms.push_back(game.Ui.Line1);
            outcome.Tips.push_back({game.Play.TipX, game.Play.TipY});
        }
        if (result == FrameResult::Goal) outcome.End = RunEnd::Goal;
        if (result == FrameResult::Crashed) outcome.End = RunEnd::Crash;
        if (!live) outcome.End = RunEnd::Abort;
        player.AfterFrame(game, result);
        if (player.Done() && live && !game.Play.IsDead && !outcome.End) break;
    }
    outcome.Score = static_cast<std::int64_t>(TextToDouble(game.Ui.Score.Text).value_or(0));
    Detach(game, player);
    return outcome;
}

std::optional<std::string> RunMismatch(const std::string& setPath, const Plan& plan,
                                       ReplayOutcome* outcome)
{
    if (plan.Run) {
        DiskProfileFiles profiles;
        std::string problem;
        const std::optional<std::string> hash = StageHash(profiles, setPath, plan.Stage, problem);
        if (!hash) return "stage " + std::to_string(plan.Stage) + " cannot be played: " + problem;
        if (*hash != plan.Run->StageHash) {
            return "stage " + std::to_string(plan.Stage) +
                   " has changed since the run was played (its map file, or its FileName, Time, "
                   "Radius or BlockSize)";
        }
    }
    ReplayOutcome replay = ReplayHeadlessly(setPath, plan);
    std::optional<std::string> mismatch;
    const RunEnd recordedEnd = plan.Run ? plan.Run->End : RunEnd::Goal;
    const int recordedFrames = static_cast<int>(plan.Frames.size());
    if (!replay.Problem.empty()) {
        mismatch = replay.Problem;
    } else if (replay.End != recordedEnd || replay.Frames != recordedFrames ||
               replay.Score != plan.Score) {
        mismatch = std::string(plan.Run ? "the run" : "the plan") + " " +
                   EndText(recordedEnd, recordedFrames, plan.Score) + " as recorded, but now " +
                   EndText(replay.End, replay.Frames, replay.Score);
    }
    if (outcome) *outcome = std::move(replay);
    return mismatch;
}

} // namespace rotavex
