// SPDX-License-Identifier: GPL-3.0-or-later
// Watching a plan in the window: the stage is played with the plan's keys at the chosen frame
// rate, the window's own keys and mouse buttons ignored until the plan is over.
#pragma once

#include "game/PlanPlayer.h"

namespace rotavex {

class GameScreen;

// With the plan's stage set loaded: keyboard mode, the plan's difficulty, its stage loaded
// again, Start, and the player attached to the window's frame loop. Returns false, after a
// message box, when the set is not loaded or has no such stage. player must outlive the replay.
bool StartReplay(GameScreen& screen, PlanPlayer& player);

} // namespace rotavex
