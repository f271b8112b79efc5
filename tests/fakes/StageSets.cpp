// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/StageSets.h"

#include "support/Convert.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <stdexcept>

namespace rotavex::testing {

// Builds stage sets and maps as text and writes them into a test's folder. Stage gives the keys of
// one valid stage with chosen ones replaced, StageSetText turns such lists into a set file, and
// the map helpers make, carve and join rows of characters. WriteOneStageSet combines these into a
// map file and a set that names it.
StageKeys Stage(std::initializer_list<std::pair<std::string, std::optional<std::string>>> changes)
{
    StageKeys keys = {{"FileName", "map.txt"},
                      {"StageName", "First"},
                      {"Time", "100"},
                      {"Radius", "30"},
                      {"BlockSize", {}},
                      {"BG", {}},
                      {"BGM", "3"},
                      {"HighScore", {}}};
    for (const auto& change : changes) {
        const auto key = std::find_if(keys.begin(), keys.end(), [&change](const auto& entry) {
            return entry.first == change.first;
        });
        // A misspelt key stops the test at once instead of leaving the default in place unnoticed.
        if (key == keys.end()) throw std::invalid_argument("no stage key " + change.first);
        key->second = change.second;
    }
    return keys;
}

std::string StageSetText(const std::vector<StageKeys>& stages, const std::string& setName)
{
    std::string text = "[StageSet]\r\nSetName=" + setName +
                       "\r\nStages=" + LongToText(static_cast<std::int64_t>(stages.size())) +
                       "\r\n";
    // Section numbers start at 1, so the first stage becomes [Stage1].
    for (std::size_t i = 0; i < stages.size(); ++i) {
        text += "\r\n[Stage" + LongToText(static_cast<std::int64_t>(i + 1)) + "]\r\n";
        for (const auto& [name, value] : stages[i]) {
            // A key without a value is left out entirely, which differs from writing it with an
            // empty value.
            if (value) text += name + "=" + *value + "\r\n";
        }
    }
    return text;
}

void UseStageSet(Game& game, const std::string& path, std::int32_t stageCount)
{
    game.Stage.StageSetPath = path;
    game.Stage.StageSetDir = AddBackslash(GetDir(path));
    game.Stage.StageCount = stageCount;
}

std::vector<std::string> BlankMap(int rows, int columns)
{
    return std::vector<std::string>(static_cast<std::size_t>(rows),
                                    std::string(static_cast<std::size_t>(columns), ' '));
}

std::vector<std::string> WallMap()
{
    // 29 rows of 33 cells is the size of a map with large cells.
    return std::vector<std::string>(29, std::string(33, '0'));
}

void Carve(std::vector<std::string>& map, int top, int left, int bottom, int right, char cell)
{
    // Both ends are included: rows 2 to 2 and columns 3 to 5 set three cells. A position outside
    // the map throws through at().
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            map.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = cell;
}

std::string JoinMap(const std::vector<std::string>& lines)
{
    // The last line gets its CR LF too, so 29 rows of 33 cells make 29 times 35 bytes.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string MapText(std::int32_t blockSize, const std::vector<MapCell>& cells)
{
    // The field's size is fixed, so halving the cell size doubles both rows and columns: 29 by 33
    // becomes 58 by 66.
    std::vector<std::string> lines = BlankMap(FieldHeight / blockSize, FieldWidth / blockSize);
    // Cells are placed in the order given; for a repeated position the last one wins.
    for (const MapCell& cell : cells) {
        lines.at(static_cast<std::size_t>(cell.Row)).at(static_cast<std::size_t>(cell.Column)) =
            cell.Character;
    }
    return JoinMap(lines);
}

std::string WriteOneStageSet(const TempDir& dir, const std::string& name,
                             const std::vector<std::string>& map, int time, int radius)
{
    dir.Write(name + ".map", JoinMap(map));
    // The cell size follows from the number of rows: 58 means small, any other count is written as
    // "Large".
    const StageKeys stage = Stage({{"FileName", name + ".map"},
                                   {"StageName", name},
                                   {"Time", std::to_string(time)},
                                   {"Radius", std::to_string(radius)},
                                   {"BlockSize", map.size() == 58 ? "Small" : "Large"},
                                   {"BGM", "1"},
                                   {"HighScore", "7"}});
    return dir.Write(name + ".sts", StageSetText({stage}, "Solver test"));
}

} // namespace rotavex::testing
