// Playing a plan through the game's own frame loop: headless to check it, or in the window.
#pragma once

#include "solver/Plan.h"

#include <optional>
#include <string>

namespace rotavex {

struct Game;

// Presses and releases a plan's keys between the frames of a running game, through the
// window's key handlers, as a player holding those keys would.
class PlanPlayer {
public:
    explicit PlanPlayer(Plan plan) : m_plan(std::move(plan)) {}

    // Right after Start, before the loop's first frame: the keys of frame 1 go down.
    void BeforeFirstFrame(Game& game);
    // Once after every frame of the loop, before the window's own events: the keys of the next
    // frame. After the plan's last frame, or once the game has ended (goal, crash, Abort), every
    // key still held is released and the player is done.
    void AfterFrame(Game& game);

    bool Done() const { return m_done; }
    int FramesPlayed() const { return m_played; }
    const Plan& PlayedPlan() const { return m_plan; }

private:
    void Finish(Game& game);

    Plan m_plan;
    int m_played = 0;
    bool m_done = false;
};

struct ReplayResult {
    int GoalFrame = 0;      // the frame in which "Congratulations!" came, 0 for none
    std::int64_t Score = 0; // the Score text then
    int FramesPlayed = 0;
    std::string Problem; // why the set or the stage could not be played, else empty
};

// Plays the plan's stage of the set at setPath from scratch on a headless game, in keyboard
// mode at the plan's difficulty, with nothing written to the set.
ReplayResult ReplayHeadless(const std::string& setPath, const Plan& plan);

// Whether the replay reached the goal with the plan's score, or what went wrong, in English.
std::optional<std::string> ReplayMismatch(const ReplayResult& result, const Plan& plan);

} // namespace rotavex
