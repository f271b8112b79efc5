// SPDX-License-Identifier: GPL-3.0-or-later
// The music and effects shipped in assets/sounds, as the game will play them.
#include "platform/AudioFixtures.h"
#include "platform/AudioOutput.h"
#include "platform/MidiFile.h"
#include "platform/WavEffectPlayer.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace rotavex {
namespace {

constexpr int DrumChannel = 9;

std::string ReadAsset(const std::string& name)
{
    std::ifstream in(std::string(ROTAVEX_SOUNDS_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Notes left sounding at the end would hang over the loop restart.
int NotesStillOnAtTheEnd(const MidiSong& song)
{
    std::map<std::pair<int, int>, int> on;
    for (const MidiEvent& e : song.events) {
        const auto key = std::make_pair(e.status & 0x0F, int{e.data1});
        const int kind = e.status & 0xF0;
        if (kind == 0x90 && e.data2 > 0) ++on[key];
        if (kind == 0x80 || (kind == 0x90 && e.data2 == 0)) --on[key];
    }
    int left = 0;
    for (const auto& entry : on)
        left += std::max(entry.second, 0);
    return left;
}

TEST(SoundAssets, StageTunesLastHalfAMinuteToAMinuteAndAHalfAndLoopCleanly)
{
    for (const char* name :
         {"Bgm1.mid", "Bgm2.mid", "Bgm3.mid", "Bgm4.mid", "Bgm5.mid", "Bgm6.mid"}) {
        SCOPED_TRACE(name);
        const auto song = ParseMidiFile(ReadAsset(name));
        ASSERT_TRUE(song);
        EXPECT_GE(song->lengthUs, 30'000'000);
        EXPECT_LE(song->lengthUs, 90'000'000);
        EXPECT_TRUE(song->channelMask & (1u << DrumChannel));
        EXPECT_EQ(NotesStillOnAtTheEnd(*song), 0);
    }
    for (const char* name : {"Gameover.mid", "Allclear.mid"}) {
        SCOPED_TRACE(name);
        const auto song = ParseMidiFile(ReadAsset(name));
        ASSERT_TRUE(song);
        EXPECT_LE(song->lengthUs, 10'000'000); // heard while a message box is open
        EXPECT_EQ(NotesStillOnAtTheEnd(*song), 0);
    }
}

TEST(SoundAssets, EffectsLoadAsShortWaveSoundsJustAsTheMixerLoadsThem)
{
    // A file the player could not load would be heard as the default beep and go unnoticed.
    testing::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    AudioOutput output;
    const std::optional<AudioFormat> format = output.WaitForFormat();
    ASSERT_TRUE(format);
    const double bytesPerSecond = format->rate * format->BytesPerFrame();
    for (const char* name : {"Start.WAV", "Clear.WAV", "Spedup.WAV", "Speddown.WAV"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(ROTAVEX_SOUNDS_DIR) + "/" + name;
        const std::shared_ptr<const EffectSound> sound = LoadWaveSound(path, *format);
        ASSERT_NE(sound, nullptr);
        const double seconds = static_cast<double>(sound->bytes.size()) / bytesPerSecond;
        EXPECT_GE(seconds, 0.1);
        EXPECT_LE(seconds, 1.0);
        // Sample for sample what SDL_mixer made of the file before the output mixed the effects
        // itself. Freeing a chunk locks the device, which must be awake for it.
        AudioOutput::StayAwake awake(output);
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(chunk->abuf, chunk->abuf + chunk->alen), sound->bytes);
        Mix_FreeChunk(chunk);
    }
}

} // namespace
} // namespace rotavex
