// SPDX-License-Identifier: GPL-3.0-or-later
// Menu flags shared by the commands and by the two ways a game ends.
#pragma once

namespace rotavex {

struct Controls;
struct MenuState;

// The option menus (input mode, music, effects, difficulty, frame rate): enabled while no game
// is playing, disabled during play.
void EnableOptionMenus(MenuState& menus, bool enabled);

// The ready situation after a game over or a stage clear: Start and the options available,
// Pause and Abort not, the arm and its trail hidden.
void ShowReadySituation(Controls& ui);

} // namespace rotavex
