// SPDX-License-Identifier: GPL-3.0-or-later
#include "stages/MapFile.h"

#include "platform/Files.h"
#include "support/Convert.h"
#include "support/TextDecoding.h"

namespace rotavex {

// Turns the text of a map file into cell values in a StageGrid. ReadMapFile loads the bytes and
// passes them to ParseMap, which decodes them, walks the lines and converts each character through
// CellFromCharacter. ParseMap itself rejects no short text but counts the lines it found, and
// ReadMapFile compares that count with the rows the block size calls for.
std::int32_t CellFromCharacter(char32_t character)
{
    if (character == U' ') return CellEmpty;
    // Digits have consecutive code points, so "7" (55) less "0" (48) gives 7; a full-width digit
    // lies outside the range and becomes wall A.
    if (character >= U'0' && character <= U'9') return static_cast<std::int32_t>(character - U'0');
    return CellWallA;
}

MapParse ParseMap(std::string_view bytes, std::int32_t blockSize, StageGrid& map)
{
    MapParse result;
    // Guards the divisions below; the map stays untouched and LinesRead stays 0.
    if (blockSize <= 0) return result;
    const int rows = FieldHeight / blockSize;
    const int columns = FieldWidth / blockSize;

    // Decoded once as a whole, so that UTF-8 or Shift-JIS is decided for the file, not per line.
    const std::u32string text = DecodeText(bytes);
    std::size_t lineStart = 0;
    for (int row = 0; row < rows && row < MapRows; ++row) {
        std::u32string_view line;
        // A final newline adds no line: after "12\n" lineStart is 3, the text's size. A blank line
        // in between does count, and its row becomes all wall A.
        if (lineStart < text.size()) {
            std::size_t lineEnd = text.find(U'\n', lineStart);
            if (lineEnd == std::u32string::npos) lineEnd = text.size();
            line = std::u32string_view(text).substr(lineStart, lineEnd - lineStart);
            if (!line.empty() && line.back() == U'\r') line.remove_suffix(1);
            lineStart = lineEnd + 1;
            ++result.LinesRead;
        }
        // Rows past the end of the file are filled too; the caller refuses such a file.
        for (int column = 0; column < columns && column < MapColumns; ++column) {
            const auto index = static_cast<std::size_t>(column);
            map.Cell(row, column) =
                index < line.size() ? CellFromCharacter(line[index]) : CellWallA;
        }
    }
    return result;
}

bool ReadMapFile(const std::string& path, std::int32_t blockSize, StageGrid& map,
                 std::string& failureReason)
{
    std::string bytes;
    std::string systemReason;
    if (ReadWholeFile(path, bytes, &systemReason) != FileRead::Read) {
        failureReason = "cannot be read: " + systemReason;
        return false;
    }
    const int rowsNeeded = FieldHeight / blockSize;
    const MapParse parse = ParseMap(bytes, blockSize, map);
    // LinesRead stops at MapRows, so a block size needing more rows than that is refused however
    // long the file is.
    if (parse.LinesRead < rowsNeeded) {
        failureReason = "has " + LongToText(parse.LinesRead) +
                        (parse.LinesRead == 1 ? " line" : " lines") + ", but a stage with " +
                        LongToText(blockSize) + "-pixel cells needs " + LongToText(rowsNeeded);
        return false;
    }
    return true;
}

} // namespace rotavex
