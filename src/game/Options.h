// SPDX-License-Identifier: GPL-3.0-or-later
// The Options menu's commands and the version box.
#pragma once

#include <cstdint>

namespace rotavex {

struct Game;

void ChooseKeyboard(Game& game);
void ChooseMouse(Game& game);
void ToggleBgm(Game& game);
void ToggleSound(Game& game);
void ChooseHard(Game& game);
void ChooseNormal(Game& game);
void ChooseEasy(Game& game);

// The difficulty as one value: Hard (items do nothing), Normal, or Easy (twice the time).
enum class Difficulty { Hard, Normal, Easy };
// The command of the Difficulty menu entry for difficulty.
void ChooseDifficulty(Game& game, Difficulty difficulty);
// The difficulty the menu's check marks show.
Difficulty CurrentDifficulty(const Game& game);
// fps is 0 (no waiting), 30, 10 or 5.
void ChooseFrameRate(Game& game, std::int32_t fps);
void ShowVersion(Game& game);

} // namespace rotavex
