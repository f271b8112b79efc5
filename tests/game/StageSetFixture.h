// SPDX-License-Identifier: GPL-3.0-or-later
// A game on fakes with a small stage set of two stages in its temporary directory.
#pragma once

#include "fakes/Fakes.h"
#include "game/Commands.h"

#include <gtest/gtest.h>

namespace rotavex::testing {

// Stage 1 (10-pixel cells): the start cell at row 14, column 15 (pivot (259, 145)), an item at
// row 14, column 12, and, with an arm of 30, a goal cell that the tip reaches without any input
// in the fourth frame (row 12, column 17), before it comes near the item. Stage 2: walls right
// beside the start cell.
struct StageSetGame : ::testing::Test, GameFixture {
    StageSetGame()
    {
        auto first = BlankMap(29, 33);
        first[14][15] = '8';
        first[14][12] = '2';
        first[12][17] = '9';
        auto second = BlankMap(29, 33);
        second[14][15] = '8';
        second[14][16] = '0';
        second[13][16] = '0';
        WriteFile("first.txt", JoinMap(first));
        WriteFile("second.txt", JoinMap(second));
        SetPath = WriteFile(
            "set.sts",
            StageSetText(
                {Stage({{"FileName", "first.txt"}, {"StageName", "One"}, {"HighScore", ""}}),
                 Stage({{"FileName", "second.txt"},
                        {"StageName", "Two"},
                        {"Time", "50"},
                        {"BGM", "4"},
                        {"HighScore", "500"}})},
                "Tiny"));
    }
    void Load()
    {
        ASSERT_TRUE(LoadStageSet(G, SetPath));
        Music.Commands.clear();
        Effects.Paths.clear();
    }
    std::string SetPath;
};

} // namespace rotavex::testing
