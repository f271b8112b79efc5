// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/Fakes.h"

#include "game/StartUp.h"

#include <algorithm>
#include <cstring>

namespace rotavex::testing {

std::uint32_t RecordingMusicDevice::SendString(std::string_view command, char* reply,
                                               std::uint32_t replyLength)
{
    Commands.emplace_back(command);
    if (command.starts_with("status ")) {
        // Any non-zero result means failure; the reply buffer is left untouched.
        if (ModeReply.empty()) return 1;
        if (reply && replyLength > 0) {
            // Keeps one place for the terminator: "playing" with a length of 5 gives "play".
            const std::size_t n = std::min<std::size_t>(ModeReply.size(), replyLength - 1);
            std::memcpy(reply, ModeReply.data(), n);
            reply[n] = '\0';
        }
    }
    return 0;
}

bool RecordingEffects::PlaySound(const std::string& path, std::uint32_t flags)
{
    Paths.push_back(path);
    Flags.push_back(flags);
    return true;
}

void FakeMessageBoxes::Show(const std::string& text)
{
    Texts.push_back(text);
    // Called after recording, so the callback already finds its own text in Texts.
    if (OnShow) OnShow(text);
}

void FakeEventPump::RunQueued()
{
    std::vector<std::function<void()>> due;
    // Emptying the queue first lets an action call Post while the loop runs; what it adds waits
    // for the next call.
    due.swap(m_queue);
    for (auto& action : due)
        action();
}

void FakeEventPump::ProcessPending()
{
    ++ProcessCalls;
    RunQueued();
}

void FakeEventPump::WaitUntil(std::uint32_t deadline)
{
    ++WaitCalls;
    RunQueued();
    // Actions have run at the old time. The clock only moves forward: a deadline already passed
    // leaves it alone.
    if (TickBefore(m_clock.Ticks, deadline)) m_clock.Ticks = deadline;
}

void ScriptedFrames::AfterFrame(Game&, FrameResult result)
{
    ++Frames;
    Results.push_back(result);
    if (EveryFrame) EveryFrame(result);
}

void FakeCursor::SetPos(ScreenPoint point)
{
    if (Limit) {
        point.x = std::min(point.x, Limit->x);
        point.y = std::min(point.y, Limit->y);
    }
    Position = point;
    Moves.push_back(point);
    if (Visible) ++MovesWhileShown;
}

std::string FakeOpenDialog::Show(const std::string& title, const std::string& filter,
                                 const std::string& initialDir)
{
    ++Shown;
    LastTitle = title;
    LastFilter = filter;
    LastInitialDir = initialDir;
    return Answer;
}

std::string FailingProfileFiles::Get(const std::string& fileName, std::string_view section,
                                     std::string_view key, std::size_t bufferSize)
{
    return m_disk.Get(fileName, section, key, bufferSize);
}

bool FailingProfileFiles::Write(const std::string& fileName, std::string_view section,
                                std::string_view key, std::string_view value,
                                std::string* failureReason)
{
    // Counts attempts, including those made to fail.
    ++Writes;
    if (FailWrites) {
        if (failureReason) *failureReason = "Read-only file system";
        return false;
    }
    return m_disk.Write(fileName, section, key, value, failureReason);
}

bool FailingProfileFiles::HasSection(const std::string& fileName, std::string_view section)
{
    return m_disk.HasSection(fileName, section);
}

void FailingProfileFiles::Exclusively(const std::string& fileName,
                                      const std::function<void()>& update)
{
    m_disk.Exclusively(fileName, update);
}

GameFixture::GameFixture()
    : GamePtr(std::make_unique<Game>(
          GamePorts{Messages, Events, Cursor, Dialog, Clock, Music, Effects, Profiles, Directory})),
      G(*GamePtr)
{
    Attach(G, Frames);
    StartUp(G, Dir.Path());
    Music.Commands.clear();
}

} // namespace rotavex::testing
