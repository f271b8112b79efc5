// A real game object on quiet ports, for playing plans and searching without a window.
#pragma once

#include "game/Game.h"
#include "platform/PrivateProfile.h"
#include "solver/Plan.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rotavex {

// Thrown by RecordingMessages at "Congratulations!" when StopAtGoal is set.
struct GoalReached {};

// Message boxes that are answered at once. When "Congratulations!" is shown the Score text of
// that moment, which is the stage's score, is kept.
class RecordingMessages final : public MessageBoxes {
public:
    void Show(const std::string& text) override;
    void WatchScoreOf(const Game& game) { m_game = &game; }

    std::vector<std::string> Texts;
    std::optional<std::string> GoalScore; // the Score text when the goal was reached
    // A search needs only the score: the rest of the stage clear (the high score, loading the
    // next stage) is skipped by throwing GoalReached out of the frame. Nothing before that box
    // changes the game when music, effects and mouse mode are off.
    bool StopAtGoal = false;

private:
    const Game* m_game = nullptr;
};

// Between-frame processing runs BetweenFrames, once per ProcessPending; nothing ever waits.
class ScriptedEvents final : public EventPump {
public:
    void ProcessPending() override
    {
        if (BetweenFrames) BetweenFrames();
    }
    void WaitUntil(std::uint32_t) override {}
    std::function<void()> BetweenFrames;
};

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

private:
    DiskProfileFiles m_disk;
};

class HeadlessGame {
public:
    HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;
    ~HeadlessGame();

    // Keyboard mode, the difficulty, no music or effects, no pacing; then the set at setPath
    // and its stage, loaded as the Load command does. Returns the reason when the set or the
    // stage cannot be used (the game's own message).
    std::optional<std::string> Prepare(const std::string& setPath, std::int32_t stage,
                                       Difficulty difficulty);

    Game& G() { return *m_game; }
    RecordingMessages& Messages() { return m_messages; }
    ScriptedEvents& Events() { return m_events; }

private:
    struct QuietDevices;
    std::unique_ptr<QuietDevices> m_devices;
    RecordingMessages m_messages;
    ScriptedEvents m_events;
    ReadOnlyProfiles m_profiles;
    std::unique_ptr<Game> m_game;
};

// The window's key handlers for the change from the keys held in one frame to those held in
// the next: releases first, then presses, each in the order U D L R Z X. The replay in the
// window and the search use this same order, so a plan plays the same everywhere.
void ChangeHeldKeys(Game& game, HeldKeys from, HeldKeys to);

// The held keys as the game's flags say.
HeldKeys HeldKeysOf(const Game& game);

} // namespace rotavex
