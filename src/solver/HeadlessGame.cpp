#include "solver/HeadlessGame.h"

#include "game/Commands.h"
#include "game/Options.h"
#include "game/PlayerInput.h"
#include "game/StartUp.h"
#include "stages/StageLoading.h"

#include <array>
#include <filesystem>

namespace rotavex {

namespace {

class StillClock final : public Clock {
public:
    std::uint32_t Now() override { return 0; }
};

class StillCursor final : public CursorPort {
public:
    ScreenPoint GetPos() override { return {}; }
    void SetPos(ScreenPoint) override {}
    void SetVisible(bool) override {}
    WindowGeometry Geometry() override { return {}; }
};

class NoDialog final : public OpenDialog {
public:
    std::string Show(const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }
};

class SilentMusic final : public MusicDevice {
public:
    std::uint32_t SendString(std::string_view, char* reply, std::uint32_t replyLength) override
    {
        if (reply && replyLength > 0) reply[0] = '\0';
        return 0;
    }
};

class SilentEffects final : public EffectPlayer {
public:
    bool PlaySound(const std::string&, std::uint32_t) override { return true; }
};

struct KeyCode {
    HeldKeys Key;
    int Code;
};
constexpr std::array<KeyCode, 6> KeyCodes{{{HeldUp, KeyUp},
                                           {HeldDown, KeyDown},
                                           {HeldLeft, KeyLeft},
                                           {HeldRight, KeyRight},
                                           {HeldGrow, KeyZ},
                                           {HeldShrink, KeyX}}};

} // namespace

struct HeadlessGame::QuietDevices {
    StillClock Clock;
    StillCursor Cursor;
    NoDialog Dialog;
    SilentMusic Music;
    SilentEffects Effects;
};

void RecordingMessages::Show(const std::string& text)
{
    Texts.push_back(text);
    if (text != "Congratulations!" || !m_game) return;
    GoalScore = m_game->Ui.Score.Text;
    if (StopAtGoal) throw GoalReached{};
}

std::string ReadOnlyProfiles::Get(const std::string& fileName, std::string_view section,
                                  std::string_view key, std::size_t bufferSize)
{
    return m_disk.Get(fileName, section, key, bufferSize);
}

bool ReadOnlyProfiles::HasSection(const std::string& fileName, std::string_view section)
{
    return m_disk.HasSection(fileName, section);
}

HeadlessGame::HeadlessGame() : m_devices(std::make_unique<QuietDevices>())
{
    QuietDevices& d = *m_devices;
    m_game = std::make_unique<Game>(GamePorts{m_messages, m_events, d.Cursor, d.Dialog, d.Clock,
                                              d.Music, d.Effects, m_profiles});
    m_messages.WatchScoreOf(*m_game);
    // The start-up makes the program directory the current one; the current one it stays.
    std::error_code ignored;
    StartUp(*m_game, std::filesystem::current_path(ignored).string());
}

HeadlessGame::~HeadlessGame() = default;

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

    const auto lastMessage = [this](const std::string& fallback) {
        return m_messages.Texts.empty() ? fallback : m_messages.Texts.back();
    };
    m_messages.Texts.clear();
    if (!LoadStageSet(game, setPath)) return lastMessage("The stage set cannot be loaded.");
    if (stage < 1 || stage > game.Stage.StageCount) {
        return "The stage set \"" + setPath + "\" has no stage " + std::to_string(stage) +
               ": its stages are 1 to " + std::to_string(game.Stage.StageCount) + ".";
    }
    if (stage != 1 && !LoadStage(game, stage)) {
        return lastMessage("Stage " + std::to_string(stage) + " cannot be loaded.");
    }
    // A background picture that cannot be shown is reported but does not stop the play.
    m_messages.Texts.clear();
    return std::nullopt;
}

void ChangeHeldKeys(Game& game, HeldKeys from, HeldKeys to)
{
    for (const KeyCode& key : KeyCodes) {
        if ((from & key.Key) && !(to & key.Key)) OnKeyUp(game, key.Code);
    }
    for (const KeyCode& key : KeyCodes) {
        if (!(from & key.Key) && (to & key.Key)) OnKeyDown(game, key.Code);
    }
}

HeldKeys HeldKeysOf(const Game& game)
{
    const PlayState& play = game.Play;
    HeldKeys keys = 0;
    if (play.UpHeld) keys |= HeldUp;
    if (play.DownHeld) keys |= HeldDown;
    if (play.LeftHeld) keys |= HeldLeft;
    if (play.RightHeld) keys |= HeldRight;
    if (play.GrowHeld) keys |= HeldGrow;
    if (play.ShrinkHeld) keys |= HeldShrink;
    return keys;
}

} // namespace rotavex
