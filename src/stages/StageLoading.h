// SPDX-License-Identifier: GPL-3.0-or-later
// Making a stage of the loaded set the current one.
#pragma once

#include <cstdint>

namespace rotavex {

struct Game;

// Loads stage n of the set at StageSetPath: settings, music, panel texts, map and drawing. A
// stage whose keys or map file cannot be used is refused with a message that names the file and
// the problem, and nothing changes. Returns true when the stage was loaded.
bool LoadStage(Game& game, std::int32_t n);

} // namespace rotavex
