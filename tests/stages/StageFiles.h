// Small stage sets and maps written into a test's directory.
#pragma once

#include "game/Game.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace rotavex::testing {

// The keys of one stage section in the order they are written; a key without a value is left
// out of the file.
using StageKeys = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A stage that loads: map file "map.txt", name "First", time 100, radius 30, music 3, with the
// keys given replaced (std::nullopt leaves a key out).
StageKeys
Stage(std::initializer_list<std::pair<std::string, std::optional<std::string>>> changes = {});

// A set file with the stages as sections Stage1, Stage2, ..., lines ended by CR LF.
std::string StageSetText(const std::vector<StageKeys>& stages);

// Points the game at the set file at path, as loading the set does.
void UseStageSet(Game& game, const std::string& path, std::int32_t stageCount);

struct MapCell {
    int Row = 0;
    int Column = 0;
    char Character = ' ';
};

// A map file for a stage of blockSize: every cell a space except the cells given.
std::string MapText(std::int32_t blockSize, const std::vector<MapCell>& cells = {});

} // namespace rotavex::testing
