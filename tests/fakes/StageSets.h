// SPDX-License-Identifier: GPL-3.0-or-later
// Stage sets and maps written into a test's directory: the one builder every suite uses.
#pragma once

#include "fakes/TempDir.h"
#include "game/Game.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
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
std::string StageSetText(const std::vector<StageKeys>& stages,
                         const std::string& setName = "Test set");

// Points the game at the set file at path, as loading the set does.
void UseStageSet(Game& game, const std::string& path, std::int32_t stageCount);

// A map of rows x columns spaces, for tests to draw into.
std::vector<std::string> BlankMap(int rows, int columns);
// A 29 x 33 map of wall, to carve free cells into.
std::vector<std::string> WallMap();
// Sets the cells of rows top to bottom and columns left to right to cell.
void Carve(std::vector<std::string>& map, int top, int left, int bottom, int right,
           char cell = ' ');
// The map's lines joined with CR LF.
std::string JoinMap(const std::vector<std::string>& lines);

struct MapCell {
    int Row = 0;
    int Column = 0;
    char Character = ' ';
};

// A map file for a stage of blockSize: every cell a space except the cells given.
std::string MapText(std::int32_t blockSize, const std::vector<MapCell>& cells = {});

// A one-stage set "name.sts" with the map "name.map" in dir: the map's lines, the time and the
// starting arm length; "Small" cells when the map has 58 lines. Returns the set's path.
std::string WriteOneStageSet(const TempDir& dir, const std::string& name,
                             const std::vector<std::string>& map, int time, int radius);

} // namespace rotavex::testing
