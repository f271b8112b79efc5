// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-written stand-ins for the game's ports, recording what a test needs to see.
#pragma once

#include "fakes/StageSets.h"
#include "fakes/TempDir.h"
#include "game/Game.h"
#include "platform/PrivateProfile.h"
#include "platform/ProcessDirectory.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rotavex::testing {

class FakeClock final : public Clock {
public:
    std::uint32_t Now() override { return Ticks; }
    std::uint32_t Ticks = 1000;
};

// Records every command text; answers "status ... mode" with ModeReply.
class RecordingMusicDevice final : public MusicDevice {
public:
    std::uint32_t SendString(std::string_view command, char* reply,
                             std::uint32_t replyLength) override;
    std::vector<std::string> Commands;
    std::string ModeReply = "playing"; // empty: the query fails and writes nothing
};

class RecordingEffects final : public EffectPlayer {
public:
    bool PlaySound(const std::string& path, std::uint32_t flags) override;
    std::vector<std::string> Paths;
    std::vector<std::uint32_t> Flags;
};

// Records each box's text; OnShow, when set, runs while the box is "open".
class FakeMessageBoxes final : public MessageBoxes {
public:
    void Show(const std::string& text) override;
    std::vector<std::string> Texts;
    std::function<void(const std::string&)> OnShow;
};

// Window events as a test scripts them. Each ProcessPending and each WaitUntil call first runs the
// actions queued with Post (the events that arrived since the last processing); WaitUntil then
// advances the clock to the deadline, as the real wait returns there at the latest.
class FakeEventPump final : public EventPump {
public:
    explicit FakeEventPump(FakeClock& clock) : m_clock(clock) {}
    void ProcessPending() override;
    void WaitUntil(std::uint32_t deadline) override;
    void Post(std::function<void()> action) { m_queue.push_back(std::move(action)); }
    int ProcessCalls = 0;
    int WaitCalls = 0;

private:
    void RunQueued();
    FakeClock& m_clock;
    std::vector<std::function<void()>> m_queue;
};

// The frame loop's observer as a test scripts it: counts the frames and their results, and runs
// EveryFrame, when set, after each one.
class ScriptedFrames final : public FrameObserver {
public:
    void AfterFrame(Game& game, FrameResult result) override;
    std::function<void(FrameResult)> EveryFrame;
    int Frames = 0;
    std::vector<FrameResult> Results;
};

class FakeCursor final : public CursorPort {
public:
    ScreenPoint GetPos() override { return Position; }
    void SetPos(ScreenPoint point) override;
    void SetVisible(bool visible) override { Visible = visible; }
    bool CanHold() override { return Holds; }
    WindowGeometry Geometry() override { return Window; }

    ScreenPoint Position{500, 400};
    bool Visible = true;
    // When set, SetPos places the cursor no further right or down than this (a screen's edge).
    std::optional<ScreenPoint> Limit;
    WindowGeometry Window{150, 720, 6510, 4335, 15, 15};
    std::vector<ScreenPoint> Moves;
    int MovesWhileShown = 0; // of Moves, those made while the cursor was visible
    bool Holds = true;       // false: a window system that can neither move nor lock the cursor
};

class FakeOpenDialog final : public OpenDialog {
public:
    std::string Show(const std::string& title, const std::string& filter,
                     const std::string& initialDir) override;
    std::string Answer; // the path "chosen"; empty: cancelled
    int Shown = 0;
    std::string LastTitle, LastFilter, LastInitialDir;
};

// A profile store over the real files that can be told to fail its writes.
class FailingProfileFiles final : public ProfileFiles {
public:
    std::string Get(const std::string& fileName, std::string_view section, std::string_view key,
                    std::size_t bufferSize) override;
    bool Write(const std::string& fileName, std::string_view section, std::string_view key,
               std::string_view value, std::string* failureReason) override;
    bool HasSection(const std::string& fileName, std::string_view section) override;
    void Exclusively(const std::string& fileName, const std::function<void()>& update) override;
    bool FailWrites = false;
    int Writes = 0;

private:
    DiskProfileFiles m_disk;
};

// A game on fakes, with its program directory in a temporary directory that holds the stage
// files a test writes.
struct GameFixture {
    GameFixture();

    TempDir Dir;
    FakeClock Clock;
    FakeEventPump Events{Clock};
    ScriptedFrames Frames; // the game's frame observer
    FakeMessageBoxes Messages;
    FakeCursor Cursor;
    FakeOpenDialog Dialog;
    RecordingMusicDevice Music;
    RecordingEffects Effects;
    FailingProfileFiles Profiles;
    ProcessDirectory Directory; // the tests look at the process's own
    std::unique_ptr<Game> GamePtr;
    Game& G;

    // Writes a stage set (INI text) and its files into Dir; returns the set's path.
    std::string WriteFile(const std::string& name, std::string_view bytes) const
    {
        return Dir.Write(name, bytes);
    }
};

} // namespace rotavex::testing
