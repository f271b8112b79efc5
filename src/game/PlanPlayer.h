// SPDX-License-Identifier: GPL-3.0-or-later
// Playing a plan's keys, or a recorded run's input, in a running game: headless to check it, or
// in the window to watch it.
#pragma once

#include "game/Plan.h"
#include "game/Ports.h"

#include <optional>
#include <utility>

namespace rotavex {

// The choices of the player's own that a replay sets aside.
struct PlayerChoices {
    bool Mouse = true;
    rotavex::Difficulty Difficulty = Difficulty::Normal;
    std::int32_t Fps = 10;
};

// The choices as the Options menu has them now.
PlayerChoices ChoicesOf(const Game& game);
// Makes the choices as the Options menu's commands do.
void MakeChoices(Game& game, const PlayerChoices& choices);

// Presses and releases a plan's keys between the frames of a running game, through the
// window's key handlers, as a player holding those keys would. A recorded run's presses, held
// keys, mouse button and motion go in the same way, frame by frame as its game took them. As one
// of the game's frame observers it drives the input until it is done.
class PlanPlayer : public FrameObserver {
public:
    explicit PlanPlayer(Plan plan) : m_plan(std::move(plan)) {}

    // Right after Start, before the loop's first frame: a run's start state is put back, then the
    // input of frame 1 goes in.
    void BeforeFirstFrame(Game& game);
    // After every frame of the loop: the input of the next frame. After the plan's last frame,
    // or once the game has ended (goal, crash, Abort), every key still held is released and the
    // player is done; a run that was aborted after its last frame is aborted then.
    void AfterFrame(Game& game, FrameResult result) override;
    // The player's own Start takes over from an unfinished replay.
    void GameStarted(Game& game) override;
    // Once the replay's game has ended: the choices given to ReturnTo, if any, are made again.
    void GameEnded(Game& game) override;
    bool DrivesInput() const override { return !m_done; }

    // The player's input mode, difficulty and frame rate to go back to after the replay, and the
    // stage to be on then (the one watched, rather than the one after it).
    void ReturnTo(const PlayerChoices& choices, std::int32_t stage)
    {
        m_return = choices;
        m_returnStage = stage;
    }

    bool Done() const { return m_done; }
    int FramesPlayed() const { return m_played; }
    const Plan& PlayedPlan() const { return m_plan; }

private:
    // The input between the frame before and frame (index + 1).
    void EnterInput(Game& game, std::size_t index);
    void Finish(Game& game);

    Plan m_plan;
    int m_played = 0;
    bool m_done = false;
    std::optional<PlayerChoices> m_return;
    std::int32_t m_returnStage = 1;
};

// Starts the loaded stage as the Start command does, with the player's keys for its frames: a
// replay, which never stores a high score. The player is attached to the game (once) and must
// stay attached, and alive, until the game's loop has ended.
void StartPlan(Game& game, PlanPlayer& player);

} // namespace rotavex
