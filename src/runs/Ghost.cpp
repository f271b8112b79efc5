// SPDX-License-Identifier: GPL-3.0-or-later
#include "runs/Ghost.h"

#include "game/Game.h"
#include "game/HeadlessReplay.h"
#include "platform/PrivateProfile.h"
#include "runs/RunStore.h"
#include "stages/StageHash.h"
#include "support/Convert.h"

#include <algorithm>

namespace rotavex {

namespace {

// Shows the best stored run of a stage beside the game being played. GameStarted notes the stage,
// difficulty and frame rate, Follow fetches the run and replays it into a list of arms, and
// AfterFrame merely counts frames. Arm turns that count into a place in the list, so drawing
// simulates nothing. The count runs even while the ghost is off, which is why one turned on in
// mid-game joins in step.
constexpr int FullOpacity = 255;
constexpr int NoWaitFps = 30;

// Rounds down, but never below 1, so Arm can divide by the result. 600 ms is 18 frames at 30
// frames a second and 6 at 10.
int FramesFor(int milliseconds, std::int32_t fps)
{
    const int perSecond = fps > 0 ? fps : NoWaitFps;
    return std::max(1, milliseconds * perSecond / 1000);
}

} // namespace

void Ghost::SetOn(bool on)
{
    m_on = on;
    // m_followed keeps turning the ghost off and on from replaying the run again within one game.
    if (m_on && m_playing && !m_followed) Follow();
}

void Ghost::GameStarted(Game& game)
{
    m_playing = false;
    m_followed = false;
    m_frames = 0;
    const std::optional<std::int32_t> stage = TextToLong(game.Ui.Stage.Text);
    if (game.Replaying || !stage) return;
    m_playing = true;
    m_setPath = game.Stage.StageSetPath;
    m_stage = *stage;
    m_difficulty = CurrentDifficulty(game);
    m_fps = game.Play.TargetFps;
    if (m_on) Follow();
}

void Ghost::AfterFrame(Game& /*game*/, FrameResult /*result*/)
{
    if (m_playing) ++m_frames;
}

void Ghost::GameEnded(Game& /*game*/)
{
    m_playing = false;
}

void Ghost::Follow()
{
    m_followed = true;
    std::string problem;
    const std::optional<Plan> best = m_store.Best(m_setPath, m_stage, m_difficulty, problem);
    if (!best) {
        m_path.clear();
        m_pathRun.reset();
        return;
    }
    if (m_pathRun == best) {
        // The same run: its arm is known, as long as its stage has not changed meanwhile.
        DiskProfileFiles profiles;
        const std::optional<std::string> hash = StageHash(profiles, m_setPath, m_stage, problem);
        if (hash == best->Run->StageHash) return;
    }
    ReplayOutcome outcome;
    // A run that no longer fits is remembered with an empty path: Arm then gives none, and the
    // replay is not repeated while the run and its stage stay the same.
    const bool fits = !RunMismatch(m_setPath, *best, &outcome);
    m_path = fits ? std::move(outcome.Arms) : std::vector<ArmLine>{};
    m_pathRun = best;
}

std::optional<GhostArm> Ghost::Arm() const
{
    if (!m_on || !m_playing || !m_followed || m_path.empty() || m_frames == 0) return {};
    // After the first frame m_frames is 1 and the arm is entry 0.
    const std::size_t frame = static_cast<std::size_t>(m_frames) - 1;
    if (frame < m_path.size()) return GhostArm{m_path[frame], FullOpacity};
    // The run's game has ended: its last arm stays, then fades.
    const int after = static_cast<int>(frame - (m_path.size() - 1));
    const int hold = FramesFor(HoldMs, m_fps);
    const int fade = FramesFor(FadeMs, m_fps);
    if (after <= hold) return GhostArm{m_path.back(), FullOpacity};
    const int fading = after - hold;
    if (fading >= fade) return {};
    // With 18 frames each to hold and to fade, the 27th frame after the last arm is 9 into the
    // fade: 255 * 9 / 18 = 127. At the 36th there is no arm left.
    return GhostArm{m_path.back(), FullOpacity * (fade - fading) / fade};
}

} // namespace rotavex
