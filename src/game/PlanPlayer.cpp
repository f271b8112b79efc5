// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/PlanPlayer.h"

#include "game/Commands.h"
#include "game/Game.h"

namespace rotavex {

void PlanPlayer::BeforeFirstFrame(Game& game)
{
    m_played = 0;
    m_done = m_plan.Frames.empty();
    if (!m_done) ChangeHeldKeys(game, HeldKeysOf(game), m_plan.Frames.front());
}

void PlanPlayer::AfterFrame(Game& game, FrameResult result)
{
    if (m_done) return;
    ++m_played;
    // A pause stops the loop too, but leaves the game to go on later.
    const bool ended =
        result != FrameResult::Alive || (game.Play.StopLoop && !game.Ui.Menus.mnuPause.Checked);
    if (ended || m_played >= static_cast<int>(m_plan.Frames.size())) {
        Finish(game);
        return;
    }
    ChangeHeldKeys(game, m_plan.Frames[static_cast<std::size_t>(m_played) - 1],
                   m_plan.Frames[static_cast<std::size_t>(m_played)]);
}

void PlanPlayer::Finish(Game& game)
{
    ChangeHeldKeys(game, HeldKeysOf(game), 0);
    m_done = true;
}

void StartPlan(Game& game, PlanPlayer& player)
{
    Start(game);
    game.Replaying = true;
    game.Observer = &player;
    player.BeforeFirstFrame(game);
}

} // namespace rotavex
