// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/RunRecorder.h"

#include "game/Game.h"
#include "game/PlayerInput.h"
#include "runs/RunStore.h"
#include "stages/StageHash.h"
#include "support/Convert.h"
#include "support/TextHelpers.h"

namespace rotavex {

namespace {

// Turns the events of a live game into a Plan with a RunRecord and hands it to the store.
// GameStarted writes down the starting state and goes from Idle to Recording; presses gather in
// m_presses until AfterFrame files them with the next live frame; a goal or a lost game sets the
// end and the score and goes to Ended. GameEnded stores a run only from Ended, so a game dropped
// on the way leaves nothing behind.
InputMode InputOf(const Game& game)
{
    return game.Ui.Menus.mnuMouse.Checked ? InputMode::Mouse : InputMode::Keyboard;
}

} // namespace

void RunRecorder::GameStarted(Game& game)
{
    // Set before the checks, so each early return leaves the recorder idle and an unfinished run
    // from before is given up.
    m_state = State::Idle;
    if (game.Replaying) return;
    const std::optional<std::int32_t> stage = TextToLong(game.Ui.Stage.Text);
    if (!stage) return;
    std::string problem;
    // A stage whose files cannot be read now cannot be told from a changed one later.
    std::optional<std::string> hash =
        StageHash(game.Ports.Profiles, game.Stage.StageSetPath, *stage, problem);
    if (!hash) return;

    const PlayState& play = game.Play;
    m_setPath = game.Stage.StageSetPath;
    // A fresh Plan, so that no frames of the game before remain in it.
    m_run = Plan{};
    m_run.SetFileName = GetFileName(m_setPath);
    m_run.Stage = *stage;
    m_run.Difficulty = CurrentDifficulty(game);
    RunRecord& run = m_run.Run.emplace();
    run.Input = InputOf(game);
    run.Fps = play.TargetFps;
    run.StageHash = std::move(*hash);
    run.StartPivot = {play.PivotX, play.PivotY};
    run.StartTip = {play.TipX, play.TipY};
    run.StartHeld = HeldKeysOf(game);
    run.StartButton = play.MouseButtonState;
    m_presses.clear();
    m_crashed = false;
    m_state = State::Recording;
}

void RunRecorder::KeyPressTaken(Game& /*game*/, int keyCode)
{
    if (m_state == State::Recording) m_presses += KeyLetter(keyCode);
}

void RunRecorder::ButtonPressTaken(Game& /*game*/, int button)
{
    // One character a press, which holds for buttons 0 to 9: button 1 is written as '1'.
    if (m_state == State::Recording) m_presses += static_cast<char>('0' + button);
}

bool RunRecorder::StillTheSameGame(const Game& game) const
{
    // Start is enabled again during play only when a stage set was loaded under the game.
    return InputOf(game) == m_run.Run->Input && CurrentDifficulty(game) == m_run.Difficulty &&
           !game.Ui.Menus.mnuStart.Enabled;
}

void RunRecorder::AfterFrame(Game& game, FrameResult result)
{
    if (m_state != State::Recording) return;
    // Checked before the frame is stored. Once dropped, the game stays dropped, even if the
    // setting is changed back.
    if (!StillTheSameGame(game)) {
        m_state = State::Idle;
        return;
    }
    RunRecord& run = *m_run.Run;
    const PlayState& play = game.Play;
    switch (result) {
    case FrameResult::Alive:
    case FrameResult::Crashed:
    case FrameResult::Goal: {
        const bool mouse = run.Input == InputMode::Mouse;
        // Mouse mode stores an empty entry too, so that m_run.Frames and run.Frames keep the same
        // length and index.
        m_run.Frames.push_back(mouse ? HeldKeys{0} : HeldKeysOf(game));
        run.Frames.push_back({m_presses, mouse ? CursorMotion(play) : ScreenPoint{},
                              mouse ? play.MouseButtonState : 0});
        m_presses.clear();
        // A crash does not finish the run yet: the death animation follows, and Lost needs to know
        // later what began it.
        m_crashed = result == FrameResult::Crashed;
        if (result != FrameResult::Goal) return;
        run.End = RunEnd::Goal;
        break;
    }
    // Frames of the death animation take no input and are not stored, so the length of
    // m_run.Frames is the number of live frames.
    case FrameResult::Dying: return;
    case FrameResult::Lost:
        // Without a crash, the death animation came from Abort.
        run.End = m_crashed ? RunEnd::Crash : RunEnd::Abort;
        break;
    }
    // The score is read from its label, and text that is no number counts as 0.
    m_run.Score = static_cast<std::int64_t>(TextToDouble(game.Ui.Score.Text).value_or(0));
    // A game aborted before its first live frame has nothing to replay.
    m_state = m_run.Frames.empty() ? State::Idle : State::Ended;
}

void RunRecorder::GameEnded(Game& game)
{
    if (m_state != State::Ended) return;
    // Idle again before the store is called, so one game is handed over only once.
    m_state = State::Idle;
    if (const auto told = m_store.Keep(m_setPath, m_run)) game.Ports.Messages.Show(*told);
}

} // namespace rotavex
