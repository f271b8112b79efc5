// SPDX-License-Identifier: GPL-3.0-or-later
// Watching a recorded run or a plan in the window: the stage is played with its input at its
// frame rate, the window's own keys and mouse buttons ignored until it is over.
#pragma once

#include "game/PlanPlayer.h"

namespace rotavex {

class GameScreen;

// With the run's stage set loaded: its input mode (keyboard for a plan), its difficulty and, for
// a run, its frame rate; its stage loaded again, Start, and the player attached to the window's
// frame loop. Once its game has ended the player's own input mode, difficulty and frame rate are
// back, on the stage watched. Returns false, after a message box, when the set is not loaded or
// has no such stage; nothing has changed then. player must outlive the replay.
bool StartReplay(GameScreen& screen, PlanPlayer& player);

} // namespace rotavex
