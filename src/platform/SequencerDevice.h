// SPDX-License-Identifier: GPL-3.0-or-later
// The music device: a command-string MIDI sequencer synthesised by FluidSynth.
#pragma once

#include "platform/AudioOutput.h"
#include "platform/MidiFile.h"
#include "platform/MusicCommand.h"
#include "platform/SongRenderer.h"
#include "platform/Synthesizer.h"
#include "ports/Devices.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
// Rendered ahead: each file opened is also rendered whole into memory in the background (see
// SongRenderer), the tune from its start as the synthesiser plays it. A pass that starts at the
// beginning once that rendering is done, such as every loop restart, plays from memory and costs
// no synthesis. Anything else plays live, exactly as without renderings: a play before the
// rendering is done, a resume after a stop (which cut the notes sounding), a play from a later
// position. Such a live pass hands over to the rendering once it sounds the same: when the notes
// that sounded at its start, which the rendering has and the live pass cut, have died away. The
// live pass starts on a block of the synthesiser lined up with the rendering's (a delay of at
// most 64 frames), so its notes fall on the same frames, and the hand-over is a short crossfade.
// When a pass from memory reaches the end, the release of its last notes rings on from the
// rendering as the synthesiser's would.
//
// Threads: commands come from the window's thread, rendering from the audio thread, the
// SoundFont from the loader, renderings from the renderer's thread. One mutex guards the
// sequencers and the synthesiser; the audio thread holds it for one mixing buffer at most, and
// file reading and parsing happen outside it. The mode query, which the game sends every frame,
// does not take it once the device plays: commands are serialised by a mutex of their own, and
// a sequencer's playing flag is atomic. A command that starts music wakes the output after
// letting go of the mutex.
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
    // Waits at most timeout until the files open have been rendered ahead; true when all have.
    bool WaitForRenderings(std::chrono::milliseconds timeout);
    // Frames the synthesiser has rendered live so far.
    std::int64_t SynthesizedFrames();

private:
    struct Sequencer {
        MidiSong song;
        std::shared_ptr<const RenderedSong> rendering; // null when it cannot be rendered
        std::int64_t positionFrames = 0;
        std::size_t nextEvent = 0; // the first event not yet sent
        std::atomic<bool> playing{false};
        bool needsChase = false;
        bool fromRendering = false; // this pass sounds from the rendering
        // A live pass: frames still to wait before it starts, lining it up with the rendering;
        // whether it is lined up; from which frame on it may hand over, and how far it has; its
        // position when the buffer being rendered began.
        std::int64_t holdFrames = 0;
        bool linedUp = false;
        std::int64_t handOverFrom = 0;
        std::int64_t crossfaded = 0;
        std::int64_t bufferStart = 0;
        // Where the releases after the last passes from memory have got to; negative: none.
        std::array<std::int64_t, 2> releaseAt{-1, -1};
    };
    // The release of a pass from memory whose sequencer was closed, ringing on.
    struct Release {
        std::shared_ptr<const RenderedSong> rendering;
        std::int64_t at = 0;
    };

    bool RenderMusic(void* frames, int frameCount, const AudioFormat& format) override;

    MusicError Open(const MusicCommand& command);
    MusicError Play(Sequencer& sequencer, const MusicCommand& command);
    void Cut(Sequencer& sequencer);
    std::string Status(const Sequencer& sequencer, StatusItem item) const;
    std::int64_t HandOverFrom(const Sequencer& sequencer) const;

    // All with m_mutex held. out is null when nothing is rendered.
    void Advance(void* out, std::int64_t frameCount);
    const Sequencer* HandOver(void* out, std::int64_t frameCount);
    void MixRenderings(void* out, std::int64_t frameCount, const Sequencer* handedOver);
    void AdvanceByClock();
    void FollowTheDevice(const AudioFormat& format);
    std::int64_t FrameOf(std::int64_t timeUs) const;
    void SendDueEvents(Sequencer& sequencer);
    void Chase(Sequencer& sequencer, bool rendering);
    void SilenceChannels(const Sequencer& sequencer);
    bool Sounding() const;

    void LoadSoundFont();

    AudioOutput& m_output;
    std::mutex m_commandMutex; // serialises the commands
    std::mutex m_mutex;        // the sequencers, the synthesiser, the releases
    std::condition_variable m_soundFontDone;
    std::map<std::string, Sequencer> m_sequencers; // changed with both mutexes held
    std::vector<Release> m_releases;
    std::unique_ptr<Synthesizer> m_synth; // null until the SoundFont is loaded
    bool m_loadFinished = false;
    // Positions count frames at this rate: the device's once it plays, our own before.
    std::int64_t m_rate = AudioOutput::SampleRate;
    std::atomic<bool> m_followsDevice{false}; // the audio thread advances the sequencers
    AudioFormat m_format;                     // of the device, once it plays
    std::chrono::steady_clock::time_point m_clockStart;
    std::int64_t m_clockFrames = 0; // frames advanced by the clock since m_clockStart
    std::int64_t m_synthFrames = 0; // frames the synthesiser has rendered
    SongRenderer m_renderer;
    std::thread m_loader;
};

} // namespace rotavex
