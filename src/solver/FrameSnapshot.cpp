// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/FrameSnapshot.h"

#include "game/Game.h"
#include "game/HeldKeys.h"
#include "game/Rules.h"
#include "support/Convert.h"

#include <bit>
#include <charconv>

namespace rotavex {

namespace {

// Saves the game's changing state as small snapshots, puts it back, and numbers the sets of taken
// items so that a snapshot carries one integer for them. Numbering has two levels: the bit words
// of the taken cells get an id, and that id with the item count and the score less the time gets
// the set id. Both are indices into vectors that only grow, so an id stays valid as long as its
// StageItems. Save and Restore share a record of which cells the map holds, which spares most
// reads and writes of the map; it is only right while one game is used with the object.
constexpr int WordBits = 64;
// Up to 15 digits a double holds every whole number exactly, so the digits read as an integer
// give what TextToDouble gives.
constexpr std::size_t ExactDigits = 15;

// Folds one more value into a hash; the result depends on the order, so callers must feed the
// fields in a fixed one.
std::size_t Mixed(std::uint64_t hash, std::uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    return static_cast<std::size_t>(hash);
}

} // namespace

std::int64_t WholeNumberOf(const std::string& text)
{
    const char* digits = text.data();
    const char* const end = digits + text.size();
    const bool negative = digits != end && *digits == '-';
    if (negative) ++digits;
    const auto count = static_cast<std::size_t>(end - digits);
    // An empty text or a lone "-" has no digits and takes the general way below.
    if (count > 0 && count <= ExactDigits) {
        std::int64_t value = 0;
        const char* c = digits;
        for (; c != end && *c >= '0' && *c <= '9'; ++c)
            value = value * 10 + (*c - '0');
        // "-120" is read to its end and gives -120; "1.5" stops at the point and falls through, to
        // be cut to 1.
        if (c == end) return negative ? -value : value;
    }
    // A text that yields no number counts as 0.
    return static_cast<std::int64_t>(TextToDouble(text).value_or(0));
}

bool FrameSnapshot::SamePosition(const FrameSnapshot& other) const
{
    // Angles are compared by their bits, so 0.0 and -0.0 differ. ItemCount needs no test of its
    // own, since the set id already stands for it.
    return std::bit_cast<std::uint32_t>(ArmAngle) == std::bit_cast<std::uint32_t>(other.ArmAngle) &&
           ArmRadius == other.ArmRadius && SlowFrames == other.SlowFrames && TipX == other.TipX &&
           TipY == other.TipY && PivotX == other.PivotX && PivotY == other.PivotY &&
           ItemSet == other.ItemSet && Held == other.Held && IsDead == other.IsDead;
}

std::size_t StageItems::WordsHash::operator()(const std::vector<std::uint64_t>& words) const
{
    // A stage without items has no words and hashes to this start value.
    std::uint64_t hash = 1469598103934665603ull;
    for (const std::uint64_t word : words)
        hash = (hash ^ word) * 1099511628211ull;
    return static_cast<std::size_t>(hash);
}

std::size_t StageItems::SetKeyHash::operator()(const SetKey& key) const
{
    // All three fields that equality compares go in, because the same cells can occur with
    // different counts or scores.
    const std::size_t hash = Mixed(key.Cells, static_cast<std::uint32_t>(key.ItemCount));
    return Mixed(hash, static_cast<std::uint64_t>(key.ScoreLessTime));
}

StageItems::StageItems(const Game& game)
    : m_itemAt(static_cast<std::size_t>(MapRows) * MapColumns, -1)
{
    const std::int32_t blockSize = game.Stage.BlockSize;
    // A block size of 0 or less would break the divisions below; such a stage gets no items.
    if (blockSize > 0) {
        for (int row = 0; row < FieldHeight / blockSize && row < MapRows; ++row) {
            for (int column = 0; column < FieldWidth / blockSize && column < MapColumns; ++column) {
                if (game.StageMap.Cell(row, column) != CellItem) continue;
                // Items are numbered row by row in the order found; this number is also the item's
                // bit in the sets.
                m_itemAt[static_cast<std::size_t>(row) * MapColumns +
                         static_cast<std::size_t>(column)] = static_cast<int>(m_cells.size());
                m_cells.push_back({row, column});
            }
        }
    }
    // Rounded up to whole words: 64 items need 1, 65 need 2, none need 0.
    const std::size_t words = (m_cells.size() + WordBits - 1) / WordBits;
    // The empty set gets cell id 0. Recording it with the present item count lets the first Save
    // skip reading the map.
    m_knownCells = CellsOf(std::vector<std::uint64_t>(words, 0));
    m_knownItemCount = game.Play.ItemCount;
}

std::uint32_t StageItems::CellsOf(std::vector<std::uint64_t> words)
{
    const auto found = m_cellIds.find(words);
    if (found != m_cellIds.end()) return found->second;
    const auto id = static_cast<std::uint32_t>(m_cellSets.size());
    // This copy has to come before the move into the map on the next line, which empties words.
    m_cellSets.push_back(words);
    m_cellIds.emplace(std::move(words), id);
    return id;
}

std::uint32_t StageItems::SetOf(const SetKey& key)
{
    const auto found = m_setIds.find(key);
    if (found != m_setIds.end()) return found->second;
    // Each set bit is one taken item: with 5 items and bits 1 and 4 set, 2 are taken and 3 remain.
    int taken = 0;
    for (const std::uint64_t word : m_cellSets[key.Cells])
        taken += std::popcount(word);
    const auto id = static_cast<std::uint32_t>(m_sets.size());
    m_sets.push_back({key.Cells, key.ItemCount, key.ScoreLessTime, Count() - taken, NoSet});
    m_setIds.emplace(key, id);
    return id;
}

std::uint32_t StageItems::WithItemTaken(std::uint32_t itemSet, int item, std::int32_t itemCount)
{
    // Set 3 and item 5 give 3 in the upper half and 5 in the lower. The item count is not part of
    // the key, so the same set and item must always come with the same count.
    const std::uint64_t transition =
        (std::uint64_t{itemSet} << 32) | static_cast<std::uint32_t>(item);
    if (const auto known = m_takenNext.find(transition); known != m_takenNext.end())
        return known->second;
    std::vector<std::uint64_t> words = m_cellSets.at(m_sets.at(itemSet).Cells);
    const auto i = static_cast<std::size_t>(item);
    // Item 70 is bit 6 of word 1. The words are a copy, so the set started from stays as it was.
    words.at(i / WordBits) |= std::uint64_t{1} << (i % WordBits);
    const std::int64_t items = itemCount;
    const std::uint32_t next =
        SetOf({CellsOf(std::move(words)), itemCount, items * items * ItemScoreFactor});
    m_takenNext.emplace(transition, next);
    return next;
}

std::uint32_t StageItems::Updated(std::uint32_t itemSet)
{
    // Copied, not referenced: SetOf may grow m_sets and move its elements. The entry is looked up
    // again by index below for the same reason.
    const SetInfo set = m_sets.at(itemSet);
    const std::int64_t items = set.ItemCount;
    // A set already in this form finds its own id and is recorded as its own successor.
    const std::uint32_t updated =
        SetOf({set.Cells, set.ItemCount, items * items * ItemScoreFactor});
    m_sets[itemSet].Updated = updated;
    return updated;
}

int StageItems::Remaining(std::uint32_t itemSet) const
{
    return m_sets.at(itemSet).Remaining;
}

bool StageItems::Taken(std::uint32_t itemSet, int item) const
{
    // The -1 that ItemAt gives for no item turns into a huge index here, which at() answers with
    // an exception.
    const auto i = static_cast<std::size_t>(item);
    const std::vector<std::uint64_t>& words = m_cellSets.at(m_sets.at(itemSet).Cells);
    return (words.at(i / WordBits) >> (i % WordBits)) & 1;
}

std::uint8_t StageItems::ColourIndex(QRgb colour)
{
    // Indices follow the order of first appearance, so a colour keeps its index once given.
    for (std::size_t i = 0; i < m_colours.size(); ++i) {
        if (m_colours[i] == colour) return static_cast<std::uint8_t>(i);
    }
    m_colours.push_back(colour);
    // Past 256 colours the index wraps; TooManyColours tells the caller not to trust it.
    return static_cast<std::uint8_t>(m_colours.size() - 1);
}

std::uint32_t StageItems::CellsInGame(const Game& game)
{
    if (game.Play.ItemCount == m_knownItemCount) return m_knownCells;
    std::vector<std::uint64_t> words((m_cells.size() + WordBits - 1) / WordBits, 0);
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        // An item cell that no longer shows an item has been taken.
        if (game.StageMap.Cell(m_cells[i].Row, m_cells[i].Column) != CellItem) {
            words[i / WordBits] |= std::uint64_t{1} << (i % WordBits);
        }
    }
    m_knownCells = CellsOf(std::move(words));
    m_knownItemCount = game.Play.ItemCount;
    return m_knownCells;
}

FrameSnapshot StageItems::Save(const Game& game)
{
    const PlayState& play = game.Play;
    FrameSnapshot s;
    s.ArmAngle = play.ArmAngle;
    s.ArmRadius = play.ArmRadius;
    s.SlowFrames = play.SlowFrames;
    s.ItemCount = play.ItemCount;
    s.TipX = play.TipX;
    s.TipY = play.TipY;
    s.PivotX = play.PivotX;
    s.PivotY = play.PivotY;
    s.TimeLeft = WholeNumberOf(game.Ui.RemnantTime.Text);
    s.Score = WholeNumberOf(game.Ui.Score.Text);
    const SetKey key{CellsInGame(game), play.ItemCount, s.Score - s.TimeLeft};
    // The size test comes first because m_lastSet starts at 0 while m_sets is still empty.
    if (m_lastSet >= m_sets.size() || !(SetKey{m_sets[m_lastSet].Cells, m_sets[m_lastSet].ItemCount,
                                               m_sets[m_lastSet].ScoreLessTime} == key)) {
        m_lastSet = SetOf(key);
    }
    s.ItemSet = m_lastSet;
    s.Held = HeldKeysOf(game);
    s.IsDead = play.IsDead;
    s.TimeColour = game.Ui.RemnantTime.ForeColor;
    return s;
}

void StageItems::WriteNumber(std::string& text, std::int64_t value, std::int64_t& cached,
                             std::string& cachedText)
{
    // Number and text must change together; both start as 0 and "0", so a first zero needs no
    // conversion.
    if (value != cached) {
        // The digits LongToText writes, without a new string.
        char digits[24];
        // The longest 64-bit number takes 20 characters with its sign, so the buffer always
        // suffices.
        const auto written = std::to_chars(digits, digits + sizeof digits, value);
        cachedText.assign(digits, written.ptr);
        cached = value;
    }
    text = cachedText;
}

void StageItems::Restore(Game& game, const FrameSnapshot& s)
{
    PlayState& play = game.Play;
    const std::uint32_t cells = m_sets.at(s.ItemSet).Cells;
    // Worked out before ItemCount is overwritten below, since it asks what the map holds now.
    const bool cellsHoldSet = cells == m_knownCells && play.ItemCount == m_knownItemCount;
    play.ArmAngle = s.ArmAngle;
    play.ArmRadius = s.ArmRadius;
    play.SlowFrames = s.SlowFrames;
    play.ItemCount = s.ItemCount;
    play.TipX = s.TipX;
    play.TipY = s.TipY;
    play.PivotX = s.PivotX;
    play.PivotY = s.PivotY;
    play.UpHeld = s.Held & HeldUp;
    play.DownHeld = s.Held & HeldDown;
    play.LeftHeld = s.Held & HeldLeft;
    play.RightHeld = s.Held & HeldRight;
    play.GrowHeld = s.Held & HeldGrow;
    play.ShrinkHeld = s.Held & HeldShrink;
    play.IsDead = s.IsDead;
    WriteNumber(game.Ui.RemnantTime.Text, s.TimeLeft, m_timeValue, m_timeText);
    WriteNumber(game.Ui.Score.Text, s.Score, m_scoreValue, m_scoreText);
    game.Ui.RemnantTime.ForeColor = s.TimeColour;

    // Cells are rewritten only when they may differ from the set wanted.
    if (cellsHoldSet) return;
    const std::vector<std::uint64_t>& taken = m_cellSets[cells];
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const bool isTaken = (taken[i / WordBits] >> (i % WordBits)) & 1;
        // Works in both directions: going back to an earlier state puts taken items back on the
        // map.
        game.StageMap.Cell(m_cells[i].Row, m_cells[i].Column) = isTaken ? CellEmpty : CellItem;
    }
    // Keeps the record true to the map, so that the next Save need not read the cells.
    m_knownCells = cells;
    m_knownItemCount = s.ItemCount;
}

} // namespace rotavex
