// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/FrameSnapshot.h"

#include "game/Game.h"
#include "game/HeldKeys.h"
#include "support/Convert.h"

#include <bit>

namespace rotavex {

namespace {

constexpr int WordBits = 64;

std::int64_t WholeNumber(const std::string& text)
{
    return static_cast<std::int64_t>(TextToDouble(text).value_or(0));
}

} // namespace

bool FrameSnapshot::SamePosition(const FrameSnapshot& other) const
{
    return std::bit_cast<std::uint32_t>(ArmAngle) == std::bit_cast<std::uint32_t>(other.ArmAngle) &&
           ArmRadius == other.ArmRadius && SlowFrames == other.SlowFrames && TipX == other.TipX &&
           TipY == other.TipY && PivotX == other.PivotX && PivotY == other.PivotY &&
           ItemSet == other.ItemSet && Held == other.Held && IsDead == other.IsDead;
}

std::size_t StageItems::WordsHash::operator()(const std::vector<std::uint64_t>& words) const
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const std::uint64_t word : words)
        hash = (hash ^ word) * 1099511628211ull;
    return static_cast<std::size_t>(hash);
}

StageItems::StageItems(const Game& game)
{
    const std::int32_t blockSize = game.Stage.BlockSize;
    if (blockSize > 0) {
        for (int row = 0; row < FieldHeight / blockSize && row < MapRows; ++row) {
            for (int column = 0; column < FieldWidth / blockSize && column < MapColumns; ++column) {
                if (game.StageMap.Cell(row, column) == CellItem) m_cells.push_back({row, column});
            }
        }
    }
    const std::size_t words = (m_cells.size() + WordBits - 1) / WordBits;
    m_known = IdOf(std::vector<std::uint64_t>(words, 0));
    m_knownItemCount = game.Play.ItemCount;
}

std::uint32_t StageItems::IdOf(std::vector<std::uint64_t> words)
{
    const auto found = m_ids.find(words);
    if (found != m_ids.end()) return found->second;
    const auto id = static_cast<std::uint32_t>(m_sets.size());
    int taken = 0;
    for (const std::uint64_t word : words)
        taken += std::popcount(word);
    m_remaining.push_back(Count() - taken);
    m_sets.push_back(words);
    m_ids.emplace(std::move(words), id);
    return id;
}

int StageItems::Remaining(std::uint32_t itemSet) const
{
    return m_remaining.at(itemSet);
}

std::uint32_t StageItems::TakenInGame(const Game& game)
{
    if (game.Play.ItemCount == m_knownItemCount) return m_known;
    std::vector<std::uint64_t> words((m_cells.size() + WordBits - 1) / WordBits, 0);
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (game.StageMap.Cell(m_cells[i].Row, m_cells[i].Column) != CellItem) {
            words[i / WordBits] |= std::uint64_t{1} << (i % WordBits);
        }
    }
    m_known = IdOf(std::move(words));
    m_knownItemCount = game.Play.ItemCount;
    return m_known;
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
    s.TimeLeft = WholeNumber(game.Ui.RemnantTime.Text);
    s.Score = WholeNumber(game.Ui.Score.Text);
    s.ItemSet = TakenInGame(game);
    s.Held = HeldKeysOf(game);
    s.IsDead = play.IsDead;
    s.TimeColour = game.Ui.RemnantTime.ForeColor;
    return s;
}

void StageItems::Restore(Game& game, const FrameSnapshot& s)
{
    PlayState& play = game.Play;
    const bool cellsHoldSet = s.ItemSet == m_known && play.ItemCount == m_knownItemCount;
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
    game.Ui.RemnantTime.Text = LongToText(s.TimeLeft);
    game.Ui.Score.Text = LongToText(s.Score);
    game.Ui.RemnantTime.ForeColor = s.TimeColour;

    // Cells are rewritten only when they may differ from the set wanted.
    if (cellsHoldSet) return;
    const std::vector<std::uint64_t>& taken = m_sets.at(s.ItemSet);
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const bool isTaken = (taken[i / WordBits] >> (i % WordBits)) & 1;
        game.StageMap.Cell(m_cells[i].Row, m_cells[i].Column) = isTaken ? CellEmpty : CellItem;
    }
    m_known = s.ItemSet;
    m_knownItemCount = s.ItemCount;
}

} // namespace rotavex
