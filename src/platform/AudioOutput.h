// SPDX-License-Identifier: GPL-3.0-or-later
// The one audio output device, shared by the music and the sound effects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace rotavex {

// How the output's samples are laid out: interleaved stereo at rate frames a second, 16-bit
// signed or 32-bit float in the machine's byte order.
struct AudioFormat {
    int rate = 44100;
    bool floatSamples = false;

    int BytesPerFrame() const { return floatSamples ? 8 : 4; }
};

// Renders music into the output. Called on the audio thread, never on the window's thread.
class MusicSource {
public:
    virtual ~MusicSource() = default;
    // Writes frameCount frames in format over frames. Returns whether the music still sounds
    // after them (a tune plays or notes ring on); false lets the output sleep until woken.
    virtual bool RenderMusic(void* frames, int frameCount, const AudioFormat& format) = 0;
};

// A sound ready to play: samples in the output's format.
struct EffectSound {
    std::vector<std::uint8_t> bytes;
};
// Makes the sound of one effect for the output's format; may return null.
using EffectLoader = std::function<std::shared_ptr<const EffectSound>(const AudioFormat&)>;

// Opens the default SDL audio device through SDL_mixer, on a thread of its own so that the window
// never waits for the sound server, and closes it in its destructor. It asks for the device's own
// rate and for stereo 16-bit or float, whichever the device uses, so that SDL converts nothing.
// When no device can be opened (no sound hardware, no sound server) the output stays silent:
// music and effects are accepted and nothing sounds. Construct it before, and destroy it after,
// the music device and the effect player that use it.
//
// The output mixes the music and one effect itself. When neither sounds, its audio thread sleeps
// inside the mixing callback until the next music or effect wakes it, so a quiet game costs no
// wake-ups at all; a wake-up mixes the new sound into the very buffer being written. While it
// sleeps the thread holds SDL's device lock: code that calls an SDL_mixer function that locks the
// device (Mix_FreeChunk, Mix_PlayChannel, Mix_SetPostMix...) holds a StayAwake around the call.
//
// A stream left open keeps a sound server's sink running, and the server waking, also while the
// callback sleeps; SDL 2's pause writes silence and keeps it open too. So once nothing has sounded
// for PauseAfter the device is closed, and the next sound opens it again in the same format.
// Opening a stream takes milliseconds, closing one about two buffers (SDL lets it drain).
class AudioOutput {
public:
    // Asked for when the device does not tell a rate of its own.
    static constexpr int SampleRate = 44100;
    static constexpr int Channels = 2;
    // Frames per mixing buffer: about 46 ms at 44.1 kHz. A running output starts an effect
    // within that (at 10 fps a frame lasts 100 ms); the audio thread wakes half as often as with
    // 1024, each wake-up on cold caches, and a busy desktop does not starve the device.
    static constexpr int BufferFrames = 2048;
    // Quiet for this long, the device is closed until the next sound: long enough that a game
    // in play, its effects and tunes seconds apart, keeps it open.
    static constexpr std::chrono::milliseconds PauseAfter{2000};

    // beforeOpen, when given, runs on the opening thread before the device is opened; tests hold
    // the open back with it.
    explicit AudioOutput(std::function<void()> beforeOpen = {});
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Waits for the open to finish; true when a device is open.
    bool IsOpen() const;
    // Without waiting: whether the open has finished, either way.
    bool OpenFinished() const;
    // Waits for the open to finish; the format of the open device, or nothing without one.
    std::optional<AudioFormat> WaitForFormat() const;

    // Makes source the music of the output (nullptr: none). One source at a time. Returns once
    // the audio thread has stopped using the previous source, so that may then be destroyed.
    void SetMusicSource(MusicSource* source);
    // Wakes the audio thread for music that has started to play; never blocks on the device.
    void Wake();

    // Plays the sound load makes, ending the effect still sounding. Loaded at once when the device
    // is open, or when it opens if the open has not finished yet. False without a device, or when
    // load gives no sound.
    bool PlayEffect(EffectLoader load);
    // Waits until the last effect played has ended (or the output closes).
    void WaitForEffectToEnd();
    void StopEffect();

    // Whether nothing sounds and the output costs no wake-ups: the audio thread sleeps, or the
    // device is closed for the quiet.
    bool IsAsleep() const;
    // Whether the device is closed for the quiet (or closing), to open again for the next sound.
    bool IsPaused() const;

    // Keeps the device open and its audio thread running, writing silence when nothing sounds,
    // while it lives. A device closed for the quiet is open again when the constructor returns.
    class StayAwake {
    public:
        explicit StayAwake(AudioOutput& output);
        ~StayAwake();
        StayAwake(const StayAwake&) = delete;
        StayAwake& operator=(const StayAwake&) = delete;

    private:
        AudioOutput& m_output;
    };

    // Sees every buffer as it goes to the device, on the audio thread (for measurements).
    using Tap = void (*)(void* context, const std::uint8_t* bytes, int byteCount);
    void SetTap(Tap tap, void* context);

private:
    enum class State { Opening, Open, Failed };

    static void Mix(void* output, std::uint8_t* stream, int byteCount);
    void MixBuffer(std::uint8_t* stream, int byteCount);
    void OpenDevice(const std::function<void()>& beforeOpen);
    void PauseWhileQuiet();
    void CloseDevice();
    void StartEffect(std::shared_ptr<const EffectSound> sound);
    // Something for the sleeping audio thread, or the closed device, to wake for.
    bool ResumeWanted() const { return m_wakeRequested || m_holds > 0 || m_closing; }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed; // the state, the open, an effect's end
    // Wakes the sleeping audio thread, or the device thread to open a device closed for the quiet.
    std::condition_variable m_wake;
    State m_state = State::Opening;
    AudioFormat m_format;
    bool m_closing = false;
    bool m_wakeRequested = false;
    bool m_quiet = false; // nothing sounded at the end of the last buffer
    bool m_asleep = false;
    std::uint64_t m_sleeps = 0; // how often the audio thread has fallen asleep
    bool m_pausing = false;     // the device closes: the callback writes silence and returns
    bool m_paused = false;      // the device is closed for the quiet
    int m_holds = 0;
    MusicSource* m_source = nullptr;
    EffectLoader m_pendingEffect; // asked for while the device was opening
    std::shared_ptr<const EffectSound> m_effect;
    std::size_t m_effectAt = 0;       // bytes of m_effect already mixed
    std::uint64_t m_effectSerial = 0; // of the last effect started
    std::uint64_t m_effectEnded = 0;  // serial of the last effect that played to its end
    Tap m_tap = nullptr;
    void* m_tapContext = nullptr;
    std::thread m_device; // opens the device, closes it for the quiet and at the end
};

} // namespace rotavex
