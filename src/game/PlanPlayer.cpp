// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/PlanPlayer.h"

#include "game/Commands.h"
#include "game/Game.h"
#include "game/PlayerInput.h"
#include "game/StageLoading.h"
#include "support/Convert.h"

namespace rotavex {

namespace {

// Sets the held-key flags without acting on the keys.
void SetHeldKeys(PlayState& play, HeldKeys keys)
{
    // Each flag is assigned, not just switched on, so a key missing from keys ends up released.
    play.UpHeld = (keys & HeldUp) != 0;
    play.DownHeld = (keys & HeldDown) != 0;
    play.LeftHeld = (keys & HeldLeft) != 0;
    play.RightHeld = (keys & HeldRight) != 0;
    play.GrowHeld = (keys & HeldGrow) != 0;
    play.ShrinkHeld = (keys & HeldShrink) != 0;
}

} // namespace

void PlanPlayer::BeforeFirstFrame(Game& game)
{
    m_played = 0;
    // An empty plan is done at once, as EnterInput would have no frame 0 to read.
    m_done = m_plan.Frames.empty();
    if (m_plan.Run) {
        const RunRecord& run = *m_plan.Run;
        PlayState& play = game.Play;
        play.PivotX = run.StartPivot.x;
        play.PivotY = run.StartPivot.y;
        play.TipX = run.StartTip.x;
        play.TipY = run.StartTip.y;
        // These keys were already down at Start, so only their flags are put back. It has to
        // precede EnterInput, which works out changes from the flags.
        SetHeldKeys(play, run.StartHeld);
        play.MouseButtonState = run.StartButton;
    }
    if (!m_done) EnterInput(game, 0);
}

void PlanPlayer::EnterInput(Game& game, std::size_t index)
{
    const HeldKeys keys = m_plan.Frames[index];
    // Later frames compare with the plan's previous entry: from L to UL only U changes.
    if (!m_plan.Run) {
        // Keys go down and up as the held keys change.
        ChangeHeldKeys(game, index == 0 ? HeldKeysOf(game) : m_plan.Frames[index - 1], keys);
        return;
    }
    const RecordedFrame& frame = m_plan.Run->Frames[index];
    const bool mouse = m_plan.Run->Input == InputMode::Mouse;
    // Presses go in first and in recorded order, repeats included: "LL" calls OnKeyDown twice. For
    // the mouse, '2' - '0' gives button 2.
    for (const char press : frame.Presses) {
        if (mouse)
            OnMouseDown(game, press - '0');
        else
            OnKeyDown(game, KeyCodeOfLetter(press));
    }
    if (mouse) {
        // The releases between frames only ended the hold, which the recorded state gives.
        game.Play.MouseButtonState = frame.Button;
        game.ReplayedMotion = frame.Motion;
    } else {
        // Compares with the game's flags as the presses left them, so a key tapped between frames
        // does not stay held.
        ChangeHeldKeys(game, HeldKeysOf(game), keys);
    }
}

void PlanPlayer::AfterFrame(Game& game, FrameResult result)
{
    // The loop may run on after the plan is done, and those frames must not be counted or given
    // input.
    if (m_done) return;
    ++m_played;
    // A pause stops the loop too, but leaves the game to go on later.
    const bool ended =
        result != FrameResult::Alive || (game.Play.StopLoop && !game.Ui.Menus.mnuPause.Checked);
    if (ended || m_played >= static_cast<int>(m_plan.Frames.size())) {
        const bool aborted = m_plan.Run && m_plan.Run->End == RunEnd::Abort;
        // Only a game still running after the last recorded frame is aborted; one that ended by
        // itself is left alone.
        if (!ended && aborted) Abort(game);
        Finish(game);
        return;
    }
    // Already incremented, m_played is the index of the next frame: after the first frame it is 1.
    EnterInput(game, static_cast<std::size_t>(m_played));
}

void PlanPlayer::GameStarted(Game& game)
{
    // StartPlan attaches the player before starting the game, so Replaying is needed to tell the
    // replay's own start from the player's.
    if (game.Replaying || m_done) return;
    Finish(game);
    m_return.reset(); // the player's own game has taken over
}

void PlanPlayer::GameEnded(Game& game)
{
    if (!m_return || !game.Replaying) return;
    const PlayerChoices choices = *m_return;
    // Cleared before the choices are made, so they are restored once only.
    m_return.reset();
    MakeChoices(game, choices);
    // Loads the stage only when the box shows another number than the one to return to.
    if (TextToLong(game.Ui.Stage.Text) != m_returnStage) LoadStage(game, m_returnStage);
}

PlayerChoices ChoicesOf(const Game& game)
{
    // Filled by position, so the order must follow the fields of PlayerChoices.
    return {game.Ui.Menus.mnuMouse.Checked, CurrentDifficulty(game), game.Play.TargetFps};
}

void MakeChoices(Game& game, const PlayerChoices& choices)
{
    if (choices.Mouse)
        ChooseMouse(game);
    else
        ChooseKeyboard(game);
    ChooseDifficulty(game, choices.Difficulty);
    ChooseFrameRate(game, choices.Fps);
}

void PlanPlayer::Finish(Game& game)
{
    ChangeHeldKeys(game, HeldKeysOf(game), 0);
    if (m_plan.Run && m_plan.Run->Input == InputMode::Mouse) OnMouseUp(game);
    // Set last, so DrivesInput stays true while the releases go in.
    m_done = true;
}

void StartPlan(Game& game, PlanPlayer& player)
{
    Attach(game, player);
    StartReplayedGame(game);
    // Has to follow the start, because it writes a run's recorded pivot, tip and held input over
    // the started game's state.
    player.BeforeFirstFrame(game);
}

} // namespace rotavex
