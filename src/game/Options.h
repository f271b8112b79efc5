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
// fps is 0 (no waiting), 30, 10 or 5.
void ChooseFrameRate(Game& game, std::int32_t fps);
void ShowVersion(Game& game);

} // namespace rotavex
