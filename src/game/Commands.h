// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu's commands and the window's closing handler.
#pragma once

#include <string>

namespace rotavex {

struct Game;

// The player's Start.
void Start(Game& game);
// Start for a game whose input a replay plays (Game::Replaying): the same steps, but the cursor
// is left to the player, and no high score is stored.
void StartReplayedGame(Game& game);
// Pause when not paused, resume when paused.
void PauseOrResume(Game& game);
void Abort(Game& game);
// Shows the open-file dialog and loads the chosen stage set.
void LoadStageData(Game& game);
// Loads the stage set at path and its stage 1, as after a choice in the dialog. A set or stage
// that cannot be used is refused with a message and changes nothing. Returns true on success.
bool LoadStageSet(Game& game, const std::string& path);
// The window is about to close, whatever the cause: the music device is closed and a running
// loop ends without showing anything more.
void OnClosing(Game& game);

} // namespace rotavex
