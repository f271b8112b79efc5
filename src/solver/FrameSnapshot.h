// SPDX-License-Identifier: GPL-3.0-or-later
// What a live frame changes in the game, saved compactly so that a search can try one frame,
// go back and try another.
#pragma once

#include "game/HeldKeys.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rotavex {

struct Game;

// Fields of the Play state a live frame or a key handler changes, the panel's time and score
// (whole numbers, as the game writes them) with the time's colour, and which items are taken.
// The pivot, tip, angle and arm fields are those of the Play state; the rest of the game
// (settings, map, menus) stays as Start left it while live frames run.
struct FrameSnapshot {
    float ArmAngle = 0;
    std::int32_t ArmRadius = 0;
    std::int32_t SlowFrames = 0;
    std::int32_t ItemCount = 0;
    std::int32_t TipX = 0, TipY = 0;
    std::int32_t PivotX = 0, PivotY = 0;
    std::int64_t TimeLeft = 0;
    std::int64_t Score = 0;
    std::uint32_t ItemSet = 0; // which items are taken: an id given by StageItems
    HeldKeys Held = 0;
    bool IsDead = false;
    std::uint32_t TimeColour = 0; // the time label's text colour (a QRgb)

    // Everything a frame's outcome depends on apart from the time and the score.
    bool SamePosition(const FrameSnapshot& other) const;
};

// The item cells of one loaded stage, and the sets of them taken so far, each known by an id.
class StageItems {
public:
    // The items of the stage the game holds now; none of them is taken.
    explicit StageItems(const Game& game);

    FrameSnapshot Save(const Game& game);
    void Restore(Game& game, const FrameSnapshot& snapshot);

    int Count() const { return static_cast<int>(m_cells.size()); }
    // Items not yet taken in the set with this id.
    int Remaining(std::uint32_t itemSet) const;

private:
    struct Cell {
        int Row, Column;
    };
    struct WordsHash {
        std::size_t operator()(const std::vector<std::uint64_t>& words) const;
    };
    std::uint32_t IdOf(std::vector<std::uint64_t> words);
    std::uint32_t TakenInGame(const Game& game);

    std::vector<Cell> m_cells;
    std::vector<std::vector<std::uint64_t>> m_sets; // bit i: item i taken
    std::vector<int> m_remaining;
    std::unordered_map<std::vector<std::uint64_t>, std::uint32_t, WordsHash> m_ids;

    // The map's item cells change only when an item is taken, which also counts ItemCount up.
    // So while the game's ItemCount is the one last seen, its cells still hold m_known.
    std::uint32_t m_known = 0;
    std::int32_t m_knownItemCount = -1; // -1: the cells must be read
};

} // namespace rotavex
