// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SequencerDevice.h"

#include "fakes/TempDir.h"
#include "platform/AudioFixtures.h"
#include "platform/WavEffectPlayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

namespace rotavex {
namespace {

using namespace std::chrono_literals;
using testing::MakeMidiFile;
using testing::TempDir;
using testing::WaitUntil;

// Drives music devices through their text commands and checks the replies, error codes and timing.
// All but the last test share a fixture with one audio output and one device on it: a test writes
// a small MIDI file to a temporary folder, opens it under the alias midifile, then sends play,
// stop, status or close. Playback takes real time, so the tests poll the device until it reaches a
// state and do not count on an exact moment. The last test builds its own output on a driver that
// does not exist.
constexpr auto Patience = 30s; // generous: a busy machine and sanitizer builds run slowly

std::string Ask(MusicDevice& device, const std::string& command)
{
    char reply[16];
    // The array starts uninitialized, so it is read only after a call that returned 0.
    if (device.SendString(command, reply, sizeof reply) != 0) return "<error>";
    return reply;
}

int PositionMs(MusicDevice& device)
{
    // A failed query gives "<error>", on which stoi throws, so it can never pass for a position.
    return std::stoi(Ask(device, "status midifile position"));
}

// The device on SDL's dummy driver: real timing, no sound card.
class SequencerDeviceTest : public ::testing::Test {
protected:
    std::string Open(int lengthMs, const char* name = "tune.mid")
    {
        // The note stops 50 ms before the file does, 250 of 300 for Open(300), so lengthMs has to
        // be above 50.
        std::string path = m_dir.Write(name, MakeMidiFile({{60, 0, lengthMs - 50}}, lengthMs));
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // has a result.
        EXPECT_EQ(
            m_device->SendString("open " + path + " type sequencer alias midifile", nullptr, 0),
            0u);
        return path;
    }
    std::uint32_t Send(const std::string& command)
    {
        return m_device->SendString(command, nullptr, 0);
    }

    // The order of these members matters: the driver has to be chosen before m_output is built,
    // and the device, which refers to the output, has to be destroyed before it.
    testing::ScopedEnv m_driver{"SDL_AUDIODRIVER", "dummy"};
    TempDir m_dir;
    AudioOutput m_output;
    // Held by pointer so that a test can destroy the device early while the output lives on.
    std::unique_ptr<SequencerDevice> m_device = std::make_unique<SequencerDevice>(m_output);
};

TEST_F(SequencerDeviceTest, CommandsOnAnAliasThatIsNotOpenFailAndChangeNothing)
{
    ASSERT_TRUE(m_output.IsOpen());
    const auto notOpen = static_cast<std::uint32_t>(MusicError::AliasNotOpen);
    for (const char* command : {"play midifile from 0", "play midifile", "stop midifile ",
                                "close midifile", "status midifile mode"})
        EXPECT_EQ(Send(command), notOpen) << command;

    // Fifteen spaces and the NUL fill the array, so a reply or even a lone NUL from the failed
    // query would show.
    char reply[16] = "               ";
    EXPECT_EQ(m_device->SendString("status midifile mode", reply, 15), notOpen);
    EXPECT_STREQ(reply, "               "); // a failed query writes nothing
    EXPECT_EQ(Send("bogus"), static_cast<std::uint32_t>(MusicError::UnrecognizedCommand));
}

TEST_F(SequencerDeviceTest, FailedOpensLeaveTheAliasAsItWas)
{
    // It starts with the tag of a MIDI header, so looking at the first four bytes alone would not
    // reject it.
    const std::string garbage = m_dir.Write("garbage.mid", "MThd but not really");
    const std::pair<std::string, MusicError> cases[] = {
        {m_dir.Path() + "missing.mid", MusicError::FileNotFound},
        {m_dir.Path(), MusicError::FileNotFound}, // a directory
        {garbage, MusicError::InvalidFile},
    };
    for (const auto& [file, error] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Send("open " + file + " type sequencer alias midifile"),
                  static_cast<std::uint32_t>(error));
        // The alias must still be free, or the next open in this loop would fail for the wrong
        // reason.
        EXPECT_EQ(Send("status midifile mode"),
                  static_cast<std::uint32_t>(MusicError::AliasNotOpen));
    }

    Open(400);
    // The alias matches whatever its case, and its being in use is reported ahead of the damaged
    // file.
    EXPECT_EQ(Send("open " + garbage + " type sequencer alias MIDIFILE"),
              static_cast<std::uint32_t>(MusicError::AliasInUse));
    EXPECT_EQ(Ask(*m_device, "status midifile length"), "400");
    // One past the length of 400. The refused play must not start the music either.
    EXPECT_EQ(Send("play midifile from 401"), static_cast<std::uint32_t>(MusicError::OutOfRange));
    EXPECT_EQ(Ask(*m_device, "status midifile mode"), "stopped");
}

TEST_F(SequencerDeviceTest, CutsRepliesToTheBufferWithANul)
{
    Open(400);
    char reply[16];
    std::fill(std::begin(reply), std::end(reply), 'x');
    EXPECT_EQ(m_device->SendString("status midifile mode", reply, 4), 0u);
    // Size 4 leaves room for three letters and the NUL; the fifth byte is still the 'x' from the
    // fill. The length is given because the expected text has a NUL inside.
    EXPECT_EQ(std::string(reply, 5), std::string("sto\0x", 5));
    EXPECT_EQ(m_device->SendString("status midifile mode", reply, 1), 0u);
    EXPECT_EQ(reply[0], '\0');
    // Size 1 has room for the NUL only, so the 't' of the earlier "sto" is still there.
    EXPECT_EQ(reply[1], 't');
    // Without a buffer the query still succeeds, whatever size is passed.
    EXPECT_EQ(m_device->SendString("status midifile mode", nullptr, 15), 0u);
    EXPECT_EQ(m_device->SendString("status midifile mode", reply, 15), 0u);
    EXPECT_STREQ(reply, "stopped");
    // Commands that do not answer leave an empty reply.
    EXPECT_EQ(m_device->SendString("stop midifile", reply, 15), 0u);
    EXPECT_STREQ(reply, "");
}

TEST_F(SequencerDeviceTest, ResolvesFileNamesAgainstTheCurrentDirectoryAtOpen)
{
    m_dir.Write("Bgm3.mid", MakeMidiFile({}, 300));
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    const std::uint32_t result = Send("open Bgm3.mid type sequencer alias midifile");
    // The current directory belongs to the whole process, so it is put back before any check.
    std::filesystem::current_path(before);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Ask(*m_device, "status midifile length"), "300");
    EXPECT_EQ(Send("close midifile"), 0u);
    // The same name is not found from the old directory, so the first open did look in the
    // temporary one.
    EXPECT_EQ(Send("open Bgm3.mid type sequencer alias midifile"),
              static_cast<std::uint32_t>(MusicError::FileNotFound));
}

TEST_F(SequencerDeviceTest, PlaysToTheEndThenReportsStopped)
{
    Open(300);
    // Taken before play is sent, so the measured time can only come out longer than the playing,
    // never shorter.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Send("play midifile from 0"), 0u);
    EXPECT_EQ(Ask(*m_device, "status midifile mode"), "playing");
    ASSERT_TRUE(
        WaitUntil([&] { return Ask(*m_device, "status midifile mode") == "stopped"; }, Patience));
    // The file's own time has passed, give or take a mixing buffer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    // At the end the position rests on the full length and does not fall back to 0.
    EXPECT_EQ(PositionMs(*m_device), 300);
    // A loop restart, as the game sends it once it sees "stopped".
    ASSERT_EQ(Send("play midifile from 0"), 0u);
    EXPECT_EQ(Ask(*m_device, "status midifile mode"), "playing");
    EXPECT_LT(PositionMs(*m_device), 300);
}

TEST_F(SequencerDeviceTest, StopHoldsThePositionPlayContinuesFromZeroRestarts)
{
    Open(3000);
    ASSERT_EQ(Send("play midifile from 0"), 0u);
    // Getting at least 300 ms in leaves room for the later check that a restart falls below the
    // stopped position.
    ASSERT_TRUE(WaitUntil([&] { return PositionMs(*m_device) >= 300; }, Patience));
    ASSERT_EQ(Send("stop midifile "), 0u);
    EXPECT_EQ(Ask(*m_device, "status midifile mode"), "stopped");
    const int stoppedAt = PositionMs(*m_device);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(PositionMs(*m_device), stoppedAt);

    ASSERT_EQ(Send("play midifile"), 0u);
    EXPECT_EQ(Ask(*m_device, "status midifile mode"), "playing");
    EXPECT_GE(PositionMs(*m_device), stoppedAt);
    // The check above would also pass with a position that stands still; this one needs it to
    // advance.
    ASSERT_TRUE(WaitUntil([&] { return PositionMs(*m_device) > stoppedAt + 100; }, Patience));

    ASSERT_EQ(Send("play midifile from 0"), 0u);
    EXPECT_LT(PositionMs(*m_device), stoppedAt);
    EXPECT_EQ(Ask(*m_device, "status midifile mode"), "playing");
    EXPECT_EQ(Send("close midifile"), 0u);
}

TEST_F(SequencerDeviceTest, EffectsLeaveTheMusicPlaying)
{
    // The effects go through the same output as the music, which is what could disturb it.
    WavEffectPlayer effects(m_output);
    Open(3000);
    ASSERT_EQ(Send("play midifile from 0"), 0u);
    // Still true for a missing file, as the default beep stands in for it.
    EXPECT_TRUE(effects.PlaySound(m_dir.Path() + "missing.WAV", SndAsync));
    const int before = PositionMs(*m_device);
    ASSERT_TRUE(WaitUntil([&] { return PositionMs(*m_device) > before + 100; }, Patience));
    EXPECT_EQ(Ask(*m_device, "status midifile mode"), "playing");
}

TEST_F(SequencerDeviceTest, ClosingWhilePlayingAndWhileTheSoundFontLoadsIsSafe)
{
    Open(3000);
    ASSERT_EQ(Send("play midifile from 0"), 0u);
    m_device.reset(); // perhaps before the SoundFont has finished loading
    // A new device on the same output knows no alias: open files belong to the device, not to the
    // output.
    SequencerDevice again(m_output);
    EXPECT_EQ(again.SendString("status midifile mode", nullptr, 0),
              static_cast<std::uint32_t>(MusicError::AliasNotOpen));
}

TEST(SequencerDeviceWithoutAudio, KeepsTimeByTheClockAndEffectsStaySilent)
{
    // Has to be set before the output below is built, which then fails to open.
    testing::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    TempDir dir;
    AudioOutput output;
    ASSERT_FALSE(output.IsOpen());
    SequencerDevice device(output);
    WavEffectPlayer effects(output);
    EXPECT_FALSE(device.WaitForSoundFont(0ms));

    const std::string path = dir.Write("tune.mid", MakeMidiFile({{60, 0, 200}}, 250));
    ASSERT_EQ(device.SendString("open " + path + " type sequencer alias midifile", nullptr, 0), 0u);
    ASSERT_EQ(device.SendString("play midifile from 0", nullptr, 0), 0u);
    EXPECT_EQ(Ask(device, "status midifile mode"), "playing");
    ASSERT_TRUE(
        WaitUntil([&] { return Ask(device, "status midifile mode") == "stopped"; }, Patience));
    // The clock may have run past the end by the time of the query, but the position stops at the
    // file's length.
    EXPECT_EQ(Ask(device, "status midifile position"), "250");

    // A proper wave file, so the refusals below come from the missing output and not from the
    // file.
    const std::string wav = dir.Write("Start.WAV", testing::MakeWavFile(440, 0.1));
    EXPECT_FALSE(effects.PlaySound(wav, SndAsync));
    EXPECT_FALSE(effects.PlaySound(wav, 0)); // does not wait for a sound that never plays
}

} // namespace
} // namespace rotavex
