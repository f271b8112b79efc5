// SPDX-License-Identifier: GPL-3.0-or-later
// The two ways a game ends: the tip reaches a goal cell, or the death animation is over.
#pragma once

namespace rotavex {

struct Game;

// Congratulates, stores a beaten high score, stops the loop and loads the next stage (stage 1
// after the last).
void StageClear(Game& game);
void AllStagesClear(Game& game);

// After the death animation: the message, the stage reloaded, the ready situation.
void GameOver(Game& game);

} // namespace rotavex
