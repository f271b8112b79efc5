// SPDX-License-Identifier: GPL-3.0-or-later
// Making a stage of the loaded set the current one.
#pragma once

#include "stages/StageSettings.h"

#include <cstdint>
#include <string>

namespace rotavex {

struct Game;
class ProfileFiles;

// Everything a stage needs, read and checked before any of it replaces the current stage.
struct StageCandidate {
    std::string MapFileName;
    std::string StageName; // as read: bytes of the set file
    std::int32_t StageTime = 0;
    std::int32_t StartRadius = 0;
    std::int32_t BlockSize = LargeBlockSize;
    std::string BgFileName;
    std::int32_t BgmNumber = 0;
    StageGrid Map{}; // cells outside the stage's part of the grid are left as they come in
};

// Reads stage n's keys of the set at setPath (whose directory is setDir, ending in "/") in the
// order the set file lists them, and its map file. Returns the problem that makes the stage
// unusable, or the empty text.
std::string ReadStage(ProfileFiles& profiles, const std::string& setPath, const std::string& setDir,
                      std::int32_t n, StageCandidate& stage);
// The one text of every refusal: which stage of which set, and what is wrong with it.
std::string RefusalMessage(std::int32_t n, const std::string& setPath, const std::string& problem);

// Loads stage n of the set at StageSetPath: settings, music, panel texts, map and drawing. A
// stage whose keys or map file cannot be used is refused with a message that names the file and
// the problem, and nothing changes. Returns true when the stage was loaded.
bool LoadStage(Game& game, std::int32_t n);

} // namespace rotavex
