// SPDX-License-Identifier: GPL-3.0-or-later
// Ports for a game that runs without a window or sound: the stage solver, the benchmarks and
// fuzzing play on these. Boxes are answered at once and their texts kept; no window event ever
// comes and nothing waits; the clock stands still; the cursor and the dialog do nothing; music
// and effects are silent; the current directory is one of their own, never the process's.
#pragma once

#include "game/Ports.h"
#include "ports/Devices.h"

#include <string>
#include <vector>

namespace rotavex {

struct GamePorts;

class AnsweredMessages final : public MessageBoxes {
public:
    void Show(const std::string& text) override { Texts.push_back(text); }
    std::vector<std::string> Texts;
};

class NoEvents final : public EventPump {
public:
    void ProcessPending() override {}
    void WaitUntil(std::uint32_t) override {}
};

class StillClock final : public Clock {
public:
    std::uint32_t Now() override { return 0; }
};

class StillCursor final : public CursorPort {
public:
    ScreenPoint GetPos() override { return {}; }
    void SetPos(ScreenPoint) override {}
    void SetVisible(bool) override {}
    bool CanHold() override { return true; }
    WindowGeometry Geometry() override { return {}; }
};

class CancelledDialog final : public OpenDialog {
public:
    std::string Show(const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }
};

// Plays nothing; the mode query answers with the empty text.
class SilentMusic final : public MusicDevice {
public:
    std::uint32_t SendString(std::string_view command, char* reply,
                             std::uint32_t replyLength) override;
};

class SilentEffects final : public EffectPlayer {
public:
    bool PlaySound(const std::string&, std::uint32_t) override { return true; }
};

class KeptDirectory final : public CurrentDirectory {
public:
    std::string Get() override { return m_directory; }
    void Change(const std::string& directory) override { m_directory = directory; }

private:
    std::string m_directory;
};

// All of them, with the profile files the game is to read and write.
struct QuietPorts {
    GamePorts With(ProfileFiles& profiles);

    AnsweredMessages Messages;
    NoEvents Events;
    StillCursor Cursor;
    CancelledDialog Dialog;
    StillClock Clock;
    SilentMusic Music;
    SilentEffects Effects;
    KeptDirectory Directory;
};

} // namespace rotavex
