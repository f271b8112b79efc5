// SPDX-License-Identifier: GPL-3.0-or-later
// Recording the player's games: every game started with Start becomes a run, kept in the store
// when it ends.
#pragma once

#include "game/Plan.h"
#include "game/Ports.h"

#include <string>

namespace rotavex {

class RunStore;

// A frame observer of the window's game. It writes down the start state at Start, the presses
// the game takes between frames, and after each live frame the held keys (keyboard mode) or the
// mouse button and the pivot's motion (mouse mode). Pauses leave no trace. A game in which the
// input mode or the difficulty changed (while paused), or whose stage was replaced (Load during
// play), is no run and is dropped; so is one without a live frame. Replays are not recorded.
class RunRecorder final : public FrameObserver {
public:
    explicit RunRecorder(RunStore& store) : m_store(store) {}

    void GameStarted(Game& game) override;
    void KeyPressTaken(Game& game, int keyCode) override;
    void ButtonPressTaken(Game& game, int button) override;
    void AfterFrame(Game& game, FrameResult result) override;
    // The run goes to the store; what the store has to say is shown in a box.
    void GameEnded(Game& game) override;

private:
    enum class State { Idle, Recording, Ended };
    bool StillTheSameGame(const Game& game) const;

    RunStore& m_store;
    State m_state = State::Idle;
    std::string m_setPath;
    Plan m_run;
    std::string m_presses; // since the last live frame
    bool m_crashed = false;
};

} // namespace rotavex
