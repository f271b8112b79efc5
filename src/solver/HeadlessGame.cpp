// SPDX-License-Identifier: GPL-3.0-or-later
#include "solver/HeadlessGame.h"

#include "game/Commands.h"
#include "game/StartUp.h"
#include "stages/StageLoading.h"
#include "support/TextDecoding.h"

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
    Game& game = *m_game;
    ChooseKeyboard(game);
    // Sound never changes the play; without it a frame does less.
    if (game.Ui.Menus.mnuBGM.Checked) ToggleBgm(game);
    if (game.Ui.Menus.mnuSound.Checked) ToggleSound(game);
    ChooseFrameRate(game, 0);
    // Chosen before loading, as LoadStage reads the difficulty for the time allowance.
    ChooseDifficulty(game, difficulty);

    std::vector<std::string>& messages = m_ports.Messages.Texts;
    const auto lastMessage = [&messages](const std::string& fallback) {
        return messages.empty() ? fallback : messages.back();
    };
    messages.clear();
    if (!LoadStageSet(game, setPath)) return lastMessage("The stage set cannot be loaded.");
    if (stage < 1 || stage > game.Stage.StageCount) {
        return "The stage set \"" + DecodeToUtf8(setPath) + "\" has no stage " +
               std::to_string(stage) + ": its stages are 1 to " +
               std::to_string(game.Stage.StageCount) + ".";
    }
    if (stage != 1 && !LoadStage(game, stage)) {
        return lastMessage("Stage " + std::to_string(stage) + " cannot be loaded.");
    }
    // A background picture that cannot be shown is reported but does not stop the play.
    messages.clear();
    return std::nullopt;
}

} // namespace rotavex
