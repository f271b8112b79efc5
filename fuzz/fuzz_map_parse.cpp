// SPDX-License-Identifier: GPL-3.0-or-later
// Parses arbitrary bytes as a map file for both cell sizes and checks what the grid may hold.
#include "stages/MapFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// A value no map character gives, so that writes outside a stage's part of the grid show.
constexpr std::int32_t Untouched = 42;

void Check(std::string_view bytes, std::int32_t blockSize)
{
    rotavex::StageGrid grid;
    grid.Fill(Untouched);
    const rotavex::MapParse parse = rotavex::ParseMap(bytes, blockSize, grid);

    const int rows = rotavex::FieldHeight / blockSize;
    const int columns = rotavex::FieldWidth / blockSize;
    if (parse.LinesRead < 0 || parse.LinesRead > rows) std::abort();
    for (int row = 0; row < rotavex::MapRows; ++row) {
        for (int column = 0; column < rotavex::MapColumns; ++column) {
            const std::int32_t value = grid.Cell(row, column);
            const bool inStage = row < rows && column < columns;
            if (!inStage && value != Untouched) std::abort();
            if (inStage && (value < rotavex::CellEmpty || value > rotavex::CellGoal)) std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(bytes, rotavex::LargeBlockSize);
    Check(bytes, rotavex::SmallBlockSize);
    return 0;
}
