// SPDX-License-Identifier: GPL-3.0-or-later
// A real game object on quiet ports, for playing plans and searching without a window.
#pragma once

#include "game/Game.h"
#include "game/Options.h"
#include "game/QuietPorts.h"
#include "platform/PrivateProfile.h"

#include <memory>
#include <optional>
#include <string>

namespace rotavex {

// Reads the real stage-set files but never writes them: a write reports success and does
// nothing, so a search never stores a high score.
class ReadOnlyProfiles final : public ProfileFiles {
public:
    std::string Get(const std::string& fileName, std::string_view section, std::string_view key,
                    std::size_t bufferSize) override;
    bool Write(const std::string&, std::string_view, std::string_view, std::string_view,
               std::string*) override
    {
        return true;
    }
    bool HasSection(const std::string& fileName, std::string_view section) override;
    // Nothing is written, so nothing needs the file to itself.
    void Exclusively(const std::string&, const std::function<void()>& update) override { update(); }

private:
    DiskProfileFiles m_disk;
};

class HeadlessGame {
public:
    HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // Keyboard mode, the difficulty, no music or effects, no pacing; then the set at setPath
    // and its stage, loaded as the Load command does. Returns the reason when the set or the
    // stage cannot be used (the game's own message).
    std::optional<std::string> Prepare(const std::string& setPath, std::int32_t stage,
                                       Difficulty difficulty);

    Game& G() { return *m_game; }

private:
    QuietPorts m_ports;
    ReadOnlyProfiles m_profiles;
    std::unique_ptr<Game> m_game;
};

} // namespace rotavex
