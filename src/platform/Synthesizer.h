// SPDX-License-Identifier: GPL-3.0-or-later
// A FluidSynth synthesiser with a General MIDI SoundFont, and the messages of a song sent to it:
// what the music device plays live and what the song renderer renders ahead share this.
#pragma once

#include "platform/MidiFile.h"

#include <fluidsynth/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace rotavex {

// Calls into one synthesiser come from one thread at a time: its owner sees to that.
class Synthesizer {
public:
    // The first General MIDI SoundFont installed, at rate frames a second; null when none loads.
    static std::unique_ptr<Synthesizer> Load(int rate);
    // What a synthesiser was loaded with, to load another just like it.
    struct Recipe {
        std::string path;
        int rate = 0;
        bool loadSamplesInUse = false;
    };
    Recipe HowLoaded() const { return {m_path, m_rate, m_loadSamplesInUse}; }
    static std::unique_ptr<Synthesizer> Load(const Recipe& recipe);
    ~Synthesizer();
    Synthesizer(const Synthesizer&) = delete;
    Synthesizer& operator=(const Synthesizer&) = delete;

    fluid_synth_t* Get() const { return m_synth; }
    const std::string& Path() const { return m_path; }
    int Rate() const { return m_rate; }

private:
    Synthesizer(int rate, bool loadSamplesInUse);
    bool LoadFile(const std::string& path);

    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    std::string m_path;
    int m_rate = 0;
    bool m_loadSamplesInUse = false;
};

// Sends one channel message of a song.
void SendEvent(fluid_synth_t* synth, const MidiEvent& e);

// The messages that set a channel's state rather than sound a note.
bool SetsChannelState(const MidiEvent& e);

// Puts the channels of a song in the state it starts from: controllers reset, volume 100,
// centre pan, the first program. A song's own messages then set what it wants.
void ResetChannels(fluid_synth_t* synth, std::uint16_t channelMask);

// Cuts every note sounding on the channels of a song at once.
void SilenceChannels(fluid_synth_t* synth, std::uint16_t channelMask);

// The frame, at rate frames a second, at which a moment of a song falls.
constexpr std::int64_t FrameAt(std::int64_t timeUs, std::int64_t rate)
{
    return timeUs * rate / 1'000'000;
}

// The synthesiser renders in blocks of this many frames; a message sent between two of its calls
// takes effect at the start of its next block.
inline constexpr std::int64_t SynthBlockFrames = 64;

} // namespace rotavex
