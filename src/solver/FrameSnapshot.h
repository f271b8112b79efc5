// SPDX-License-Identifier: GPL-3.0-or-later
// What a live frame changes in the game, saved compactly so that a search can try one frame,
// go back and try another.
#pragma once

#include "game/HeldKeys.h"
#include "stages/StageSettings.h"

#include <QRgb>

#include <cstdint>
#include <string>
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
    // The numbers the panel's time and score texts hold. Save reads them from the texts and
    // Restore writes the texts from them, so that the two stay equal.
    std::int64_t TimeLeft = 0;
    std::int64_t Score = 0;
    // Which items are taken, with the item count and the score less the time: an id given by
    // StageItems, which knows them all by it.
    std::uint32_t ItemSet = 0;
    HeldKeys Held = 0;
    bool IsDead = false;
    QRgb TimeColour = 0; // the time label's text colour

    // Everything a frame's outcome depends on apart from the time and the score.
    bool SamePosition(const FrameSnapshot& other) const;
};

// A whole number that the game wrote as text (LongToText, or DoubleToText of a whole number), read
// without the general decimal conversion; any other text is read as TextToDouble reads it and
// cut toward zero, as the game's own readers would see it. Blanks, signs, fractions and exponents
// all take the general way.
std::int64_t WholeNumberOf(const std::string& text);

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
    // The game's item count with this set taken.
    std::int32_t ItemCount(std::uint32_t itemSet) const { return m_sets.at(itemSet).ItemCount; }
    // The score text less the time text while this set is taken: the score of a snapshot whose
    // time is known.
    std::int64_t ScoreLessTime(std::uint32_t itemSet) const
    {
        return m_sets.at(itemSet).ScoreLessTime;
    }
    // Whether item i (in the order of ItemCell) is taken in the set.
    bool Taken(std::uint32_t itemSet, int item) const;
    // The map cell of item i: rows from the top, columns from the left.
    std::pair<int, int> ItemCell(int item) const
    {
        const Cell& cell = m_cells.at(static_cast<std::size_t>(item));
        return {cell.Row, cell.Column};
    }
    // The item in the map cell, or -1.
    int ItemAt(int row, int column) const
    {
        return m_itemAt.at(static_cast<std::size_t>(row) * MapColumns +
                           static_cast<std::size_t>(column));
    }
    // The set with item i taken as well, as the game's frame leaves it: itemCount items, and the
    // score the time plus ItemScoreFactor times their square.
    std::uint32_t WithItemTaken(std::uint32_t itemSet, int item, std::int32_t itemCount);
    // The set as a frame's time update leaves it: the same items, and the score the time plus
    // ItemScoreFactor times the square of their count (before the first update it is the
    // score the stage was loaded with).
    std::uint32_t AfterTimeUpdate(std::uint32_t itemSet)
    {
        const SetInfo& set = m_sets[itemSet];
        return set.Updated != NoSet ? set.Updated : Updated(itemSet);
    }

    // The time label colours seen so far, each known by a small number.
    std::uint8_t ColourIndex(QRgb colour);
    QRgb Colour(std::uint8_t index) const { return m_colours.at(index); }
    bool TooManyColours() const { return m_colours.size() > 255; }

private:
    struct Cell {
        int Row, Column;
    };
    struct WordsHash {
        std::size_t operator()(const std::vector<std::uint64_t>& words) const;
    };
    // What an id stands for: the taken cells, and the two numbers that go with them in the game.
    static constexpr std::uint32_t NoSet = 0xffffffff;
    struct SetInfo {
        std::uint32_t Cells = 0; // an index into m_cellSets
        std::int32_t ItemCount = 0;
        std::int64_t ScoreLessTime = 0;
        int Remaining = 0;
        std::uint32_t Updated = NoSet; // AfterTimeUpdate, once known
    };
    struct SetKey {
        std::uint32_t Cells;
        std::int32_t ItemCount;
        std::int64_t ScoreLessTime;
        friend bool operator==(const SetKey&, const SetKey&) = default;
    };
    struct SetKeyHash {
        std::size_t operator()(const SetKey& key) const;
    };
    std::uint32_t CellsOf(std::vector<std::uint64_t> words);
    std::uint32_t CellsInGame(const Game& game);
    std::uint32_t SetOf(const SetKey& key);
    std::uint32_t Updated(std::uint32_t itemSet);
    static void WriteNumber(std::string& text, std::int64_t value, std::int64_t& cached,
                            std::string& cachedText);

    std::vector<Cell> m_cells;
    std::vector<int> m_itemAt;                                    // by row * MapColumns + column
    std::unordered_map<std::uint64_t, std::uint32_t> m_takenNext; // (set << 32 | item) -> set
    std::vector<std::vector<std::uint64_t>> m_cellSets;           // bit i: item i taken
    std::unordered_map<std::vector<std::uint64_t>, std::uint32_t, WordsHash> m_cellIds;
    std::vector<SetInfo> m_sets;
    std::unordered_map<SetKey, std::uint32_t, SetKeyHash> m_setIds;
    std::vector<QRgb> m_colours;

    // The map's item cells change only when an item is taken, which also counts ItemCount up.
    // So while the game's ItemCount is the one last seen, its cells still hold m_knownCells.
    std::uint32_t m_knownCells = 0;
    std::int32_t m_knownItemCount = -1; // -1: the cells must be read
    // The set last saved: most saves find the same again.
    std::uint32_t m_lastSet = 0;

    // The texts last written by Restore, kept so that restoring the same numbers again (every
    // choice of keys from one state) copies text instead of converting.
    std::int64_t m_timeValue = 0, m_scoreValue = 0;
    std::string m_timeText = "0", m_scoreText = "0";
};

} // namespace rotavex
