// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/HeadlessGame.h"

#include "game/HeadlessReplay.h"
#include "game/StartUp.h"

namespace rotavex {

std::string ReadOnlyProfiles::Get(const std::string& fileName, std::string_view section,
                                  std::string_view key, std::size_t bufferSize)
{
    return m_disk.Get(fileName, section, key, bufferSize);
}

bool ReadOnlyProfiles::HasSection(const std::string& fileName, std::string_view section)
{
    return m_disk.HasSection(fileName, section);
}

HeadlessGame::HeadlessGame() : m_game(std::make_unique<Game>(m_ports.With(m_profiles)))
{
    // The game's current directory is one of its own (the quiet ports'), so a game played on
    // another thread leaves the process's relative paths alone. Music and effects are silent,
    // so the program directory is never read.
    StartUp(*m_game, "/");
}

std::optional<std::string> HeadlessGame::Prepare(const std::string& setPath, std::int32_t stage,
                                                 Difficulty difficulty)
{
    return PrepareHeadless(*m_game, m_ports.Messages, setPath, stage, difficulty,
                           InputMode::Keyboard);
}

} // namespace rotavex
