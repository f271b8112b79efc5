// SPDX-License-Identifier: GPL-3.0-or-later
// The music device: a command-string MIDI sequencer synthesised by FluidSynth.
#pragma once

#include "game/Devices.h"
#include "platform/AudioOutput.h"
#include "platform/MidiFile.h"
#include "platform/MusicCommand.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace rotavex {

// Interprets the commands of MusicCommand.h. Each open alias is one sequencer holding its file,
// its position and whether it plays. The mode answer is "playing" or "stopped"; position and
// length are answered in milliseconds.
//
// Timing and the SoundFont: the audio device opens, and a General MIDI SoundFont (from a tenth
// of a second to a few seconds) loads, on background threads, so the window appears at once and
// no command waits for either. Each sequencer reads its file's own timing (the tempo map, in our
// own MIDI reader). Until the device plays, positions advance with the steady clock, checked at
// each command; from the device's first buffer on they advance with the frames it consumes,
// whether or not there is a synthesiser yet. So "status ... mode" turns to "stopped" when the
// file's time is up, also while the device opens or the SoundFont loads, and looping works the
// same from the first frame. Notes that fall before the SoundFont is ready are not heard; when it
// arrives, every playing sequencer replays its controllers and programs up to its position
// ("chase"), so the notes that follow sound with the right instruments. Without an audio device
// the positions keep to the clock and no SoundFont is loaded at all.
//
// The synthesiser renders at the device's own rate and sample format. Its reverb and chorus
// stay on: measured offline, the shipped tunes lose up to 10 dB without the chorus (the
// SoundFont's instruments send to it) and the reverb is 13 to 22 dB below the music, clearly
// heard.
//
// Threads: commands come from the window's thread, rendering from the audio thread, the
// SoundFont from the loader. One mutex guards the sequencers and the synthesiser; the audio
// thread holds it for one mixing buffer at most, and file reading and parsing happen outside it.
// A command that starts music wakes the output after letting go of the mutex.
class SequencerDevice final : public MusicDevice, private MusicSource {
public:
    explicit SequencerDevice(AudioOutput& output);
    ~SequencerDevice() override;
    SequencerDevice(const SequencerDevice&) = delete;
    SequencerDevice& operator=(const SequencerDevice&) = delete;

    std::uint32_t SendString(std::string_view command, char* reply,
                             std::uint32_t replyLength) override;

    // Waits at most timeout for the SoundFont. True once it is loaded; false when it is still
    // loading, when none could be loaded, or when there is no audio device.
    bool WaitForSoundFont(std::chrono::milliseconds timeout);
    // The SoundFont file loaded; empty before it is loaded or without one.
    std::string SoundFontPath();

private:
    struct Sequencer {
        MidiSong song;
        std::int64_t positionFrames = 0;
        std::size_t nextEvent = 0; // the first event not yet sent
        bool playing = false;
        bool needsChase = false;
    };
    class Synth;

    bool RenderMusic(void* frames, int frameCount, const AudioFormat& format) override;

    MusicError Open(const MusicCommand& command);
    MusicError Play(Sequencer& sequencer, const MusicCommand& command);
    std::string Status(const Sequencer& sequencer, StatusItem item) const;

    // All with m_mutex held. out is null when nothing is rendered.
    void Advance(void* out, std::int64_t frameCount);
    void AdvanceByClock();
    void FollowTheDevice(const AudioFormat& format);
    std::int64_t FrameOf(std::int64_t timeUs) const;
    void SendDueEvents(Sequencer& sequencer);
    void Chase(Sequencer& sequencer);
    void SilenceChannels(const Sequencer& sequencer);

    void LoadSoundFont();

    AudioOutput& m_output;
    std::mutex m_mutex;
    std::condition_variable m_soundFontDone;
    std::map<std::string, Sequencer> m_sequencers;
    std::unique_ptr<Synth> m_synth; // null until the SoundFont is loaded
    bool m_loadFinished = false;
    // Positions count frames at this rate: the device's once it plays, our own before.
    std::int64_t m_rate = AudioOutput::SampleRate;
    bool m_followsDevice = false; // the audio thread advances the sequencers
    AudioFormat m_format;         // of the device, once it plays
    std::chrono::steady_clock::time_point m_clockStart;
    std::int64_t m_clockFrames = 0; // frames advanced by the clock since m_clockStart
    std::thread m_loader;
};

} // namespace rotavex
