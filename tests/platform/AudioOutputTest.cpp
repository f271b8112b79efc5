// SPDX-License-Identifier: GPL-3.0-or-later
// The output's sleep when nothing sounds, its device closed after a quiet spell, and its open on
// a thread of its own. The output's
// time is read from SDL's disk driver, which writes the mixed output to a file as it goes: while
// the output sleeps the file stands still.
#include "fakes/TempDir.h"
#include "platform/AudioFixtures.h"
#include "platform/SequencerDevice.h"
#include "platform/WavEffectPlayer.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace rotavex {
namespace {

using namespace std::chrono_literals;
using testing::AudibleFrames;
using testing::FramesPerSecond;
using testing::MakeMidiFile;
using testing::WaitUntil;

constexpr auto Patience = 30s;     // generous: a busy machine and sanitizer builds run slowly
constexpr int AudibleSample = 100; // about -50 dBFS

std::string Ask(MusicDevice& device, const std::string& command)
{
    char reply[16];
    if (device.SendString(command, reply, sizeof reply) != 0) return "<error>";
    return reply;
}

// The first frame of stereo whose sample is audible, or its frame count when none is.
std::size_t FirstAudibleFrame(const std::vector<std::int16_t>& stereo)
{
    for (std::size_t i = 0; i < stereo.size(); ++i) {
        if (std::abs(stereo[i]) > AudibleSample) return i / 2;
    }
    return stereo.size() / 2;
}

class DiskDriver : public ::testing::Test {
protected:
    std::size_t Frames() const { return testing::DiskOutputFrames(m_rawPath); }
    // What the output wrote from frame first on.
    std::vector<std::int16_t> WrittenFrom(std::size_t first) const
    {
        std::vector<std::int16_t> out = testing::ReadDiskOutput(m_rawPath);
        out.erase(out.begin(),
                  out.begin() + static_cast<std::ptrdiff_t>(std::min(out.size(), 2 * first)));
        return out;
    }

    testing::TempDir m_dir;
    std::string m_rawPath = m_dir.Path() + "output.raw";
    testing::ScopedEnv m_driver{"SDL_AUDIODRIVER", "disk"};
    testing::ScopedEnv m_file{"SDL_DISKAUDIOFILE", m_rawPath};
};

class SleepingOutputTest : public DiskDriver {
protected:
    // A chord opened as the music (m_effect is a short effect beside it).
    void OpenChordTune()
    {
        ASSERT_TRUE(m_music.WaitForSoundFont(Patience));
        const std::string tune =
            m_dir.Write("chord.mid", MakeMidiFile({{60, 0, 400}, {64, 0, 400}}, 500, 19));
        ASSERT_EQ(m_music.SendString("open " + tune + " type sequencer alias midifile", nullptr, 0),
                  0u);
    }

    bool FallsAsleep()
    {
        return WaitUntil([&] { return m_output.IsAsleep(); }, Patience);
    }

    AudioOutput m_output;
    SequencerDevice m_music{m_output};
    WavEffectPlayer m_effects{m_output};
    const std::string m_effect = m_dir.Write("Short.WAV", testing::MakeWavFile(1000, 0.1));
};

TEST_F(SleepingOutputTest, SleepsWhenNothingSoundsAndWakesForMusicAndForAnEffect)
{
    ASSERT_NO_FATAL_FAILURE(OpenChordTune());
    struct Case {
        const char* what;
        std::function<bool()> start;
        double seconds; // how long it sounds at least
    };
    const Case cases[] = {
        {"music", [&] { return m_music.SendString("play midifile from 0", nullptr, 0) == 0; }, 0.4},
        {"an effect", [&] { return m_effects.PlaySound(m_effect, SndAsync); }, 0.1},
        {"music again", [&] { return m_music.SendString("play midifile from 0", nullptr, 0) == 0; },
         0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FallsAsleep());
        // Asleep, the audio thread neither writes nor wakes up, however long it is left.
        const std::size_t asleepAt = Frames();
        std::optional<long long> wakeUps = testing::WakeUpsOfThreads("SDLAudio");
        ASSERT_TRUE(wakeUps);
        // The thread counts one switch as it blocks, which may come just after it says it is
        // asleep: the count is taken once it has settled.
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::this_thread::sleep_for(20ms);
                const std::optional<long long> now = testing::WakeUpsOfThreads("SDLAudio");
                const bool settled = now == wakeUps;
                wakeUps = now;
                return settled;
            },
            Patience));
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(m_output.IsAsleep());
        EXPECT_EQ(Frames(), asleepAt);
        EXPECT_EQ(testing::WakeUpsOfThreads("SDLAudio"), wakeUps);

        ASSERT_TRUE(c.start());
        ASSERT_TRUE(WaitUntil([&] { return Frames() > asleepAt; }, Patience));
        ASSERT_TRUE(FallsAsleep()); // once the sound has ended
        const std::vector<std::int16_t> woken = WrittenFrom(asleepAt);
        EXPECT_GT(double(AudibleFrames(woken)) / FramesPerSecond, c.seconds * 0.7);
        // The sound starts in the buffer that was being written when it woke.
        EXPECT_LT(FirstAudibleFrame(woken), std::size_t{AudioOutput::BufferFrames});
    }
}

// Quiet for PauseAfter, the output closes its device (SDL's audio thread ends with it) so that a
// sound server may idle its sink; the next sound opens it again and sounds in its first buffer.
// The disk driver starts its file afresh at each open.
TEST_F(SleepingOutputTest, ClosesTheDeviceWhenQuietAndOpensItForTheNextSound)
{
    ASSERT_NO_FATAL_FAILURE(OpenChordTune());
    ASSERT_TRUE(m_output.IsOpen()); // before, SDL's audio thread has not started yet
    const auto deviceClosed = [] { return !testing::WakeUpsOfThreads("SDLAudio"); };
    struct Case {
        const char* what;
        std::function<bool()> start;
        double seconds; // how long it sounds at least
    };
    const Case cases[] = {
        {"an effect", [&] { return m_effects.PlaySound(m_effect, SndAsync); }, 0.1},
        {"music", [&] { return m_music.SendString("play midifile from 0", nullptr, 0) == 0; }, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WaitUntil(deviceClosed, AudioOutput::PauseAfter + Patience));
        EXPECT_TRUE(m_output.IsAsleep());

        ASSERT_TRUE(c.start());
        ASSERT_TRUE(WaitUntil([&] { return !m_output.IsPaused(); }, Patience));
        ASSERT_TRUE(WaitUntil([&] { return m_output.IsAsleep(); }, Patience)); // the sound ended
        const std::vector<std::int16_t> heard = WrittenFrom(0);
        EXPECT_GT(double(AudibleFrames(heard)) / FramesPerSecond, c.seconds * 0.7);
        EXPECT_LT(FirstAudibleFrame(heard), std::size_t{AudioOutput::BufferFrames});
    }

    // SDL_mixer's functions that need the device work inside a StayAwake also after a quiet.
    ASSERT_TRUE(WaitUntil(deviceClosed, AudioOutput::PauseAfter + Patience));
    AudioOutput::StayAwake awake(m_output);
    EXPECT_FALSE(m_output.IsPaused());
    EXPECT_NE(Mix_QuerySpec(nullptr, nullptr, nullptr), 0);
}

// The open held back until the commands are sent: none of them waits for it, and they take
// effect in the order they were sent once the device plays.
TEST_F(DiskDriver, CommandsSentWhileTheDeviceOpensTakeEffectInOrder)
{
    // A note every 100 ms for half a minute: whenever the SoundFont arrives, notes follow.
    std::vector<testing::TestNote> notes;
    for (int ms = 0; ms < 30000; ms += 100)
        notes.push_back({60 + (ms / 100) % 12, ms, 80});
    const std::string tune = m_dir.Write("notes.mid", MakeMidiFile(notes, 30000, 19));
    struct Case {
        std::vector<std::string> commands;
        const char* mode;
        bool heard;
    };
    const Case cases[] = {
        {{"play midifile from 0"}, "playing", true},
        {{"play midifile from 0", "stop midifile"}, "stopped", false},
        {{"play midifile from 0", "stop midifile", "play midifile"}, "playing", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands.back() + " last of " + std::to_string(c.commands.size()));
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::optional<AudioOutput> output{std::in_place, [released] { released.wait(); }};
        std::optional<SequencerDevice> music{std::in_place, *output};
        AudioOutput::StayAwake awake(*output); // the output's time runs on through silence
        EXPECT_FALSE(output->OpenFinished());
        ASSERT_EQ(music->SendString("open " + tune + " type sequencer alias midifile", nullptr, 0),
                  0u);
        for (const std::string& command : c.commands)
            EXPECT_EQ(music->SendString(command, nullptr, 0), 0u) << command;
        EXPECT_EQ(Ask(*music, "status midifile mode"), c.mode);
        EXPECT_FALSE(output->OpenFinished()); // nothing above waited for the device

        release.set_value();
        ASSERT_TRUE(output->IsOpen());
        ASSERT_TRUE(music->WaitForSoundFont(Patience));
        const std::size_t from = Frames();
        ASSERT_TRUE(WaitUntil([&] { return Frames() >= from + FramesPerSecond / 2; }, Patience));
        EXPECT_EQ(Ask(*music, "status midifile mode"), c.mode);
        music.reset();
        output.reset();
        const double heard = double(AudibleFrames(WrittenFrom(from))) / FramesPerSecond;
        if (c.heard)
            EXPECT_GT(heard, 0.3);
        else
            EXPECT_EQ(heard, 0.0);
    }
}

TEST_F(DiskDriver, AnEffectAskedForWhileTheDeviceOpensSoundsOnceItIsOpen)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::optional<AudioOutput> output{std::in_place, [released] { released.wait(); }};
    std::optional<WavEffectPlayer> effects{std::in_place, *output};
    // The beep of a missing file; a second effect ends the first one asked for.
    const std::string longEffect = m_dir.Write("Long.WAV", testing::MakeWavFile(440, 1.5));
    EXPECT_TRUE(effects->PlaySound(longEffect, SndAsync));
    EXPECT_TRUE(effects->PlaySound(m_dir.Path() + "Missing.WAV", SndAsync));
    EXPECT_FALSE(output->OpenFinished());
    release.set_value();
    ASSERT_TRUE(output->IsOpen());
    ASSERT_TRUE(WaitUntil([&] { return output->IsAsleep(); }, Patience));
    effects.reset();
    output.reset();
    const double heard = double(AudibleFrames(WrittenFrom(0))) / FramesPerSecond;
    EXPECT_GT(heard, 0.08);
    EXPECT_LT(heard, 0.2);
}

} // namespace
} // namespace rotavex
