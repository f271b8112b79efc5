// SPDX-License-Identifier: GPL-3.0-or-later
// What the music device and the effect player actually put out, read back from SDL's disk
// driver, which writes the mixed output to a file in real time. The tests measure time in the
// output's own frames, as it is written, not on the wall clock: on a busy machine the output may
// fall behind the clock, and what it holds must still be right. So that the output's time runs
// on through the silences, these tests keep it awake; AudioOutputTest covers its sleep.
#include "fakes/TempDir.h"
#include "platform/AudioFixtures.h"
#include "platform/SequencerDevice.h"
#include "platform/WavEffectPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace rotavex {
namespace {

using namespace std::chrono_literals;
using testing::AudibleEnergy;
using testing::AudibleFrames;
using testing::Correlation;
using testing::Energy;
using testing::Envelope;
using testing::FramesPerSecond;
using testing::SilentEnergy;
using testing::TotalEnergy;

constexpr auto Patience = 30s; // generous: a busy machine and sanitizer builds run slowly

class DiskOutputTest : public ::testing::Test {
protected:
    // The output written so far, in seconds of its own time.
    double OutputSeconds() const
    {
        return double(testing::DiskOutputFrames(m_rawPath)) / FramesPerSecond;
    }
    // Waits until the output has run on for the duration, in its own time. False if it stands
    // still for the whole patience.
    bool OutputRunsFor(std::chrono::milliseconds duration)
    {
        const double until = OutputSeconds() + std::chrono::duration<double>(duration).count();
        return testing::WaitUntil([&] { return OutputSeconds() >= until; }, Patience);
    }

    // Closes the device and returns everything it wrote.
    std::vector<std::int16_t> Finish()
    {
        m_awake.reset();
        m_effects.reset();
        m_music.reset();
        m_output.reset();
        return testing::ReadDiskOutput(m_rawPath);
    }

    testing::TempDir m_dir;
    std::string m_rawPath = m_dir.Path() + "output.raw";
    testing::ScopedEnv m_driver{"SDL_AUDIODRIVER", "disk"};
    testing::ScopedEnv m_file{"SDL_DISKAUDIOFILE", m_rawPath};
    std::optional<AudioOutput> m_output{std::in_place};
    std::optional<AudioOutput::StayAwake> m_awake{std::in_place, *m_output};
    std::optional<SequencerDevice> m_music{std::in_place, *m_output};
    std::optional<WavEffectPlayer> m_effects{std::in_place, *m_output};
};

TEST_F(DiskOutputTest, MusicSoundsWhilePlayingAndFallsSilentAfterStop)
{
    ASSERT_TRUE(m_output->IsOpen());
    ASSERT_TRUE(m_music->WaitForSoundFont(Patience));
    // A held chord on an organ, so that every moment of the playing time is loud.
    const std::string path =
        m_dir.Write("chord.mid",
                    testing::MakeMidiFile({{60, 0, 2900}, {64, 0, 2900}, {67, 0, 2900}}, 3000, 19));
    ASSERT_EQ(m_music->SendString("open " + path + " type sequencer alias midifile", nullptr, 0),
              0u);
    ASSERT_TRUE(OutputRunsFor(100ms)); // silence before play
    const double playedAt = OutputSeconds();
    ASSERT_EQ(m_music->SendString("play midifile from 0", nullptr, 0), 0u);
    ASSERT_TRUE(OutputRunsFor(500ms));
    ASSERT_EQ(m_music->SendString("stop midifile ", nullptr, 0), 0u);
    // The output may have run on for a while before the stop was sent on a busy machine.
    const double stoppedAt = OutputSeconds();
    ASSERT_TRUE(OutputRunsFor(900ms)); // the reverberation dies away, then silence

    const std::vector<std::int16_t> out = Finish();
    const std::size_t frames = out.size() / 2;
    ASSERT_GT(frames, FramesPerSecond); // about 1.5 s were written
    EXPECT_GT(Energy(out, 0, frames), AudibleEnergy);
    EXPECT_LT(Energy(out, frames - FramesPerSecond / 4, frames), SilentEnergy);
    const double playedSeconds = double(AudibleFrames(out)) / FramesPerSecond;
    EXPECT_GT(playedSeconds, 0.3);
    EXPECT_LT(playedSeconds, stoppedAt - playedAt + 0.7); // with the notes' release
}

TEST_F(DiskOutputTest, MissingEffectFilePlaysTheShortDefaultSound)
{
    EXPECT_TRUE(m_effects->PlaySound(m_dir.Path() + "Nothing.WAV", SndAsync));
    ASSERT_TRUE(OutputRunsFor(400ms));
    const std::vector<std::int16_t> out = Finish();
    const double audibleSeconds = double(AudibleFrames(out)) / FramesPerSecond;
    EXPECT_GT(audibleSeconds, 0.08);
    EXPECT_LT(audibleSeconds, 0.2);
}

TEST_F(DiskOutputTest, EffectsReturnAtOnceAndANewOneEndsTheOneSounding)
{
    const std::string longEffect = m_dir.Write("Long.WAV", testing::MakeWavFile(440, 1.5));
    const std::string shortEffect = m_dir.Write("Short.WAV", testing::MakeWavFile(1000, 0.1));
    const double startedAt = OutputSeconds();
    ASSERT_TRUE(m_effects->PlaySound(longEffect, SndAsync));
    // Well before its 1.5 s end: a call that waited for the effect would return after all of it
    // had been written, however slowly.
    EXPECT_LT(OutputSeconds() - startedAt, 1.0);
    ASSERT_TRUE(OutputRunsFor(150ms));
    ASSERT_TRUE(m_effects->PlaySound(shortEffect, SndAsync));
    // The long effect sounds until here, about 0.15 s, or longer when the call came late.
    const double replacedAt = OutputSeconds();
    ASSERT_TRUE(OutputRunsFor(700ms));

    const std::vector<std::int16_t> out = Finish();
    const double audibleSeconds = double(AudibleFrames(out)) / FramesPerSecond;
    EXPECT_GT(audibleSeconds, 0.2); // the start of the long effect and all of the short one
    // Not the rest of the long one: its part until it was replaced, the short one, a mixing
    // buffer or two.
    EXPECT_LT(audibleSeconds, replacedAt - startedAt + 0.1 + 0.15);
}

// A jingle through the device against FluidSynth rendering it offline as the game has always
// set it up (44.1 kHz, gain 0.5, reverb and chorus on): the same level within 1 dB (without the
// chorus this one is 5 dB softer), and its notes at the same moments.
TEST_F(DiskOutputTest, AJingleSoundsAtTheLevelAndInTheRhythmOfTheOfflineReference)
{
    ASSERT_TRUE(m_music->WaitForSoundFont(Patience));
    const std::string soundFont = m_music->SoundFontPath();
    const std::string jingle = std::string(ROTAVEX_SOUNDS_DIR) + "/Allclear.mid";
    ASSERT_EQ(m_music->SendString("open " + jingle + " type sequencer alias midifile", nullptr, 0),
              0u);
    ASSERT_EQ(m_music->SendString("play midifile from 0", nullptr, 0), 0u);
    ASSERT_TRUE(testing::WaitUntil(
        [&] {
            char reply[16] = "";
            m_music->SendString("status midifile mode", reply, sizeof reply);
            return std::string(reply) == "stopped";
        },
        Patience));
    ASSERT_TRUE(OutputRunsFor(1500ms)); // the last notes' release
    const std::vector<std::int16_t> out = Finish();
    const std::vector<std::int16_t> reference = testing::RenderOffline(jingle, soundFont, 1.5);
    ASSERT_FALSE(reference.empty());

    EXPECT_NEAR(10 * std::log10(TotalEnergy(out) / TotalEnergy(reference)), 0.0, 1.0);
    constexpr std::size_t blocks = 80; // 4 s
    EXPECT_GT(Correlation(Envelope(out, blocks), Envelope(reference, blocks)), 0.95);
}

// The effect cannot end before its 0.2 s have been played; a busy machine only makes it longer.
TEST_F(DiskOutputTest, EffectWithoutTheAsyncFlagReturnsWhenItHasEnded)
{
    const std::string effect = m_dir.Write("Clear.WAV", testing::MakeWavFile(660, 0.2));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_effects->PlaySound(effect, 0));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

} // namespace
} // namespace rotavex
