// SPDX-License-Identifier: GPL-3.0-or-later
// Playing a plan's keys in a running game: headless to check the plan, or in the window to
// watch it.
#pragma once

#include "game/Plan.h"
#include "game/Ports.h"

#include <utility>

namespace rotavex {

// Presses and releases a plan's keys between the frames of a running game, through the
// window's key handlers, as a player holding those keys would. As the game's frame observer it
// drives the input until it is done.
class PlanPlayer : public FrameObserver {
public:
    explicit PlanPlayer(Plan plan) : m_plan(std::move(plan)) {}

    // Right after Start, before the loop's first frame: the keys of frame 1 go down.
    void BeforeFirstFrame(Game& game);
    // After every frame of the loop: the keys of the next frame. After the plan's last frame, or
    // once the game has ended (goal, crash, Abort), every key still held is released and the
    // player is done.
    void AfterFrame(Game& game, FrameResult result) override;
    bool DrivesInput() const override { return !m_done; }

    bool Done() const { return m_done; }
    int FramesPlayed() const { return m_played; }
    const Plan& PlayedPlan() const { return m_plan; }

private:
    void Finish(Game& game);

    Plan m_plan;
    int m_played = 0;
    bool m_done = false;
};

// Starts the loaded stage as the Start command does, with the player's keys for its frames: a
// replay, which never stores a high score. The player must outlive the game's loop.
void StartPlan(Game& game, PlanPlayer& player);

} // namespace rotavex
