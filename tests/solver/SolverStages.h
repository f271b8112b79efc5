// Tiny stage sets written into a temporary directory, for the solver's tests.
#pragma once

#include "fakes/Fakes.h"

#include <string>
#include <vector>

namespace rotavex::testing {

// A one-stage set: the map's lines, the time and the starting arm length; "Small" cells when
// the map has 58 lines. Returns the set's path.
inline std::string WriteOneStageSet(const TempDir& dir, const std::string& name,
                                    const std::vector<std::string>& map, int time, int radius)
{
    dir.Write(name + ".map", JoinMap(map));
    const std::string blockSize = map.size() == 58 ? "Small" : "Large";
    return dir.Write(name + ".sts",
                     "[StageSet]\r\nSetName=Solver test\r\nStages=1\r\n"
                     "[Stage1]\r\nFileName=" +
                         name + ".map\r\nStageName=" + name + "\r\nTime=" + std::to_string(time) +
                         "\r\nRadius=" + std::to_string(radius) + "\r\nBlockSize=" + blockSize +
                         "\r\nBGM=1\r\nHighScore=7\r\n");
}

// A 29 x 33 map of wall, to carve free cells into.
inline std::vector<std::string> WallMap()
{
    return std::vector<std::string>(29, std::string(33, '0'));
}

inline void Carve(std::vector<std::string>& map, int top, int left, int bottom, int right,
                  char cell = ' ')
{
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            map[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = cell;
}

} // namespace rotavex::testing
