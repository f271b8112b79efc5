// SPDX-License-Identifier: GPL-3.0-or-later
// The ghost: the arm of the best run of the stage and difficulty being played, beside the
// player's arm frame by frame. The window draws it; this follows it.
#pragma once

#include "game/Controls.h"
#include "game/Options.h"
#include "game/Plan.h"
#include "game/Ports.h"

#include <optional>
#include <string>
#include <vector>

namespace rotavex {

class RunStore;

// The ghost's arm as it is to be drawn now.
struct GhostArm {
    ArmLine Line;
    int Opacity = 255; // of the ghost's full colour, 0 to 255

    friend bool operator==(const GhostArm&, const GhostArm&) = default;
};

// A frame observer of the window's game. At the Start of a game of the player's it takes the
// best run kept for that stage and difficulty and plays it again headless, once (a run whose
// stage has changed gives no ghost); then it steps one frame of that run with every frame of the
// game, the death animation's too, so both start at Start and keep in step through pauses. When
// the run's game ends its arm stays where it ended for a moment and then fades away. Off, or
// during a replay, there is none.
class Ghost final : public FrameObserver {
public:
    // How long the ended run's arm stays, then fades, in milliseconds of frames at the game's
    // frame rate (NoWait counts as 30 frames a second).
    static constexpr int HoldMs = 600;
    static constexpr int FadeMs = 600;

    explicit Ghost(RunStore& store) : m_store(store) {}

    // The Options menu's Ghost entry. Turned on during a game, the ghost joins it in step.
    void SetOn(bool on);
    bool On() const { return m_on; }

    void GameStarted(Game& game) override;
    void AfterFrame(Game& game, FrameResult result) override;
    void GameEnded(Game& game) override;

    // The arm to draw now; none while there is no ghost, before the first frame, and once it has
    // faded.
    std::optional<GhostArm> Arm() const;

private:
    // The arm of the best run of the game's stage after each of its frames, found again only
    // when the run kept has changed.
    void Follow();

    RunStore& m_store;
    bool m_on = false;
    bool m_playing = false; // a game of the player's is on
    std::string m_setPath;
    std::int32_t m_stage = 0;
    Difficulty m_difficulty = Difficulty::Normal;
    std::int32_t m_fps = 10;
    bool m_followed = false;       // m_path is this game's
    std::optional<Plan> m_pathRun; // the run m_path was found for
    std::vector<ArmLine> m_path;
    int m_frames = 0; // of the game so far
};

} // namespace rotavex
