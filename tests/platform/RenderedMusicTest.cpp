// SPDX-License-Identifier: GPL-3.0-or-later
// Music rendered ahead: a pass from memory sounds and answers as a live one does, a live pass
// hands over to memory without a gap or a doubling, and what cannot be rendered plays live. The
// output is read back from SDL's disk driver and timed in its own frames, as in
// AudioRenderingTest; the output is kept awake so that its time runs on through silences.
#include "fakes/TempDir.h"
#include "platform/AudioFixtures.h"
#include "platform/SequencerDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace rotavex {
namespace {

using namespace std::chrono_literals;
using testing::AudibleFrames;
using testing::Energy;
using testing::FramesPerSecond;
using testing::MakeMidiFile;
using testing::TestNote;

constexpr auto Patience = 30s; // generous: a busy machine and sanitizer builds run slowly
// Renderings run at the lowest priority, on what time other work leaves: with every core busy
// that may be little.
constexpr auto RenderingPatience = 5min;
constexpr int Organ = 19; // sounds evenly while a key is held

class RenderedMusicTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_music->WaitForSoundFont(Patience)); }

    double OutputSeconds() const
    {
        return double(testing::DiskOutputFrames(m_rawPath)) / FramesPerSecond;
    }
    bool OutputRunsFor(std::chrono::milliseconds duration)
    {
        const double until = OutputSeconds() + std::chrono::duration<double>(duration).count();
        return testing::WaitUntil([&] { return OutputSeconds() >= until; }, Patience);
    }
    void Open(const std::string& path)
    {
        ASSERT_EQ(Send("open " + path + " type sequencer alias midifile"), 0u);
    }
    std::uint32_t Send(const std::string& command)
    {
        return m_music->SendString(command, nullptr, 0);
    }
    std::string Ask(const std::string& command)
    {
        char reply[16];
        if (m_music->SendString(command, reply, sizeof reply) != 0) return "<error>";
        return reply;
    }
    int PositionMs() { return std::stoi(Ask("status midifile position")); }
    bool PlaysToTheEnd()
    {
        return testing::WaitUntil([&] { return Ask("status midifile mode") == "stopped"; },
                                  Patience);
    }
    std::vector<std::int16_t> Finish()
    {
        m_awake.reset();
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
};

// The jingle of AudioRenderingTest once more, rendered first: from memory it has the level and
// the rhythm of the offline reference, the release after its end included, and nothing of it is
// synthesised while it plays.
TEST_F(RenderedMusicTest, APassFromTheStartSoundsFromMemoryAsTheSynthesiserPlaysIt)
{
    const std::string jingle = std::string(ROTAVEX_SOUNDS_DIR) + "/Allclear.mid";
    Open(jingle);
    ASSERT_TRUE(m_music->WaitForRenderings(RenderingPatience));
    const std::int64_t synthesized = m_music->SynthesizedFrames();
    ASSERT_EQ(Send("play midifile from 0"), 0u);
    ASSERT_TRUE(PlaysToTheEnd());
    ASSERT_TRUE(OutputRunsFor(1500ms)); // the last notes' release
    EXPECT_EQ(m_music->SynthesizedFrames(), synthesized);
    const std::string soundFont = m_music->SoundFontPath();
    const std::vector<std::int16_t> out = Finish();
    const std::vector<std::int16_t> reference = testing::RenderOffline(jingle, soundFont, 1.5);
    ASSERT_FALSE(reference.empty());

    EXPECT_NEAR(10 * std::log10(testing::TotalEnergy(out) / testing::TotalEnergy(reference)), 0.0,
                1.0);
    constexpr std::size_t blocks = 80; // 4 s
    EXPECT_GT(
        testing::Correlation(testing::Envelope(out, blocks), testing::Envelope(reference, blocks)),
        0.95);
}

// Played live or from memory, a tune answers the same: playing, then stopped at its end with the
// position at its length, and a loop restart from the start. The last note is held to the end,
// and its release rings on after the end in both.
TEST_F(RenderedMusicTest, PassesFromMemoryAnswerAndRingOnAsLivePassesDo)
{
    const std::string tune =
        m_dir.Write("tune.mid", MakeMidiFile({{60, 0, 300}, {67, 300, 300}}, 600));
    for (const bool rendered : {true, false}) {
        SCOPED_TRACE(rendered ? "from memory" : "live");
        Open(tune);
        if (rendered) {
            ASSERT_TRUE(m_music->WaitForRenderings(RenderingPatience));
        }
        const std::int64_t synthesized = m_music->SynthesizedFrames();
        const auto playedAt = static_cast<std::size_t>(OutputSeconds() * FramesPerSecond);
        ASSERT_EQ(Send("play midifile from 0"), 0u);
        EXPECT_EQ(Ask("status midifile mode"), "playing");
        ASSERT_TRUE(PlaysToTheEnd());
        EXPECT_EQ(PositionMs(), 600);
        ASSERT_TRUE(OutputRunsFor(300ms));
        // The release: sound in the 50 ms after the end, 600 ms after the first note began.
        const std::vector<std::int16_t> out = testing::ReadDiskOutput(m_rawPath);
        std::size_t onset = playedAt;
        while (onset < out.size() / 2 && std::abs(out[2 * onset]) <= 100)
            ++onset;
        const std::size_t end = onset + FramesPerSecond * 6 / 10;
        EXPECT_GT(Energy(out, end, end + FramesPerSecond / 20), testing::AudibleEnergy);
        ASSERT_EQ(Send("play midifile from 0"), 0u);
        EXPECT_EQ(Ask("status midifile mode"), "playing");
        EXPECT_LT(PositionMs(), 600);
        if (rendered) {
            EXPECT_EQ(m_music->SynthesizedFrames(), synthesized);
        }
        ASSERT_EQ(Send("close midifile"), 0u);
    }
}

// A resume after a stop plays live, as the stop cut the notes sounding, then hands over to
// memory. A note every 100 ms on the organ: every 100 ms of the output from the resume to the
// end sounds at the level of the others, with no gap and no doubling at the hand-over, and no
// burst of the notes already played when it starts (the first block may hold less of a note).
TEST_F(RenderedMusicTest, AResumeHandsOverToMemoryWithoutAGapOrADoubling)
{
    constexpr int lengthMs = 8000;
    std::vector<TestNote> notes;
    for (int ms = 0; ms < lengthMs; ms += 100)
        notes.push_back({60 + (ms / 100) % 5, ms, 80});
    Open(m_dir.Write("notes.mid", MakeMidiFile(notes, lengthMs, Organ)));
    ASSERT_TRUE(m_music->WaitForRenderings(RenderingPatience));
    ASSERT_EQ(Send("play midifile from 0"), 0u);
    ASSERT_TRUE(testing::WaitUntil([&] { return PositionMs() >= 1000; }, Patience));
    ASSERT_EQ(Send("stop midifile "), 0u);
    const int stoppedMs = PositionMs();
    ASSERT_TRUE(OutputRunsFor(200ms));

    const double resumedAt = OutputSeconds();
    const std::int64_t beforeResume = m_music->SynthesizedFrames();
    ASSERT_EQ(Send("play midifile"), 0u);
    // Live at first, then from memory: the synthesiser stops while the tune plays on.
    ASSERT_TRUE(
        testing::WaitUntil([&] { return m_music->SynthesizedFrames() > beforeResume; }, Patience));
    ASSERT_TRUE(testing::WaitUntil(
        [&] {
            const std::int64_t now = m_music->SynthesizedFrames();
            return OutputRunsFor(300ms) && m_music->SynthesizedFrames() == now;
        },
        Patience));
    EXPECT_EQ(Ask("status midifile mode"), "playing");
    ASSERT_TRUE(PlaysToTheEnd());

    const std::vector<std::int16_t> out = Finish();
    constexpr std::size_t block = FramesPerSecond / 10;
    const auto from = static_cast<std::size_t>(resumedAt * FramesPerSecond);
    // The output may have run ahead of the resume on a busy machine; the tune's end is at least
    // this far on.
    const auto until = static_cast<std::size_t>(
        (resumedAt + double(lengthMs - stoppedMs) / 1000.0 - 0.3) * FramesPerSecond);
    ASSERT_GT(until, from + 10 * block);
    std::vector<double> levels;
    for (std::size_t first = from; first + block <= until; first += block)
        levels.push_back(10 * std::log10(Energy(out, first, first + block) + 1e-12));
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (std::size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE("100 ms block " + std::to_string(i) + " after the resume");
        EXPECT_LT(levels[i], median + 3.0);
        if (i >= 3) {
            EXPECT_GT(levels[i], median - 3.0);
        }
    }
}

// A tune too long for the memory kept for renderings, and one whose note never ends, are not
// rendered: they play live, as before.
TEST_F(RenderedMusicTest, WhatCannotBeRenderedPlaysLive)
{
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"too long", MakeMidiFile({{60, 0, 200}}, 250'000)},
        {"never released", MakeMidiFile({{60, 0, -1}}, 300, Organ)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open(m_dir.Write("tune.mid", c.file));
        EXPECT_FALSE(m_music->WaitForRenderings(RenderingPatience));
        const std::int64_t synthesized = m_music->SynthesizedFrames();
        ASSERT_EQ(Send("play midifile from 0"), 0u);
        ASSERT_TRUE(OutputRunsFor(200ms));
        EXPECT_GT(m_music->SynthesizedFrames(), synthesized);
        EXPECT_EQ(Ask("status midifile mode"), "playing");
        ASSERT_EQ(Send("close midifile"), 0u);
    }
}

} // namespace
} // namespace rotavex
