// What happens when the tip reaches a goal cell.
#pragma once

namespace rotavex {

struct Game;

// Congratulates, stores a beaten high score, stops the loop and loads the next stage (stage 1
// after the last). Called from inside a live frame.
void StageClear(Game& game);
void AllStagesClear(Game& game);

} // namespace rotavex
