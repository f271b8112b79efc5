// SPDX-License-Identifier: GPL-3.0-or-later
// Map files: one text line per row of cells, one character per cell.
#pragma once

#include "stages/StageSettings.h"

#include <string>
#include <string_view>

namespace rotavex {

// The cell value of one map character: -1 for a space, the digit's value for "0" to "9", and 0
// (wall A) for every other character.
std::int32_t CellFromCharacter(char32_t character);

struct MapParse {
    int LinesRead = 0; // rows that had a line in the file (at most the rows needed)
};

// Fills the rows and columns a stage of blockSize uses from the bytes of a map file. Text is
// decoded as UTF-8 when valid, otherwise as Shift-JIS, before characters are counted; a line
// shorter than its row gives wall A for the missing cells. Cells outside the stage's part of the
// grid are left as they are.
MapParse ParseMap(std::string_view bytes, std::int32_t blockSize, StageGrid& map);

// Reads the map file at path into map as ParseMap does. On failure (the file cannot be read or
// has fewer lines than the stage needs) returns false with an English reason, and map may hold
// a partial result.
bool ReadMapFile(const std::string& path, std::int32_t blockSize, StageGrid& map,
                 std::string& failureReason);

} // namespace rotavex
