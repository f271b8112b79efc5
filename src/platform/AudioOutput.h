// The one audio output device, shared by the music and the sound effects.
#pragma once

#include <cstdint>

namespace rotavex {

// Renders music into the output. Called on the audio thread, never on the window's thread.
class MusicSource {
public:
    virtual ~MusicSource() = default;
    // Fills frameCount frames of interleaved 16-bit stereo at AudioOutput::SampleRate.
    virtual void RenderMusic(std::int16_t* frames, int frameCount) = 0;
};

// Opens the default SDL audio device through SDL_mixer in its constructor and closes it in its
// destructor. When no device can be opened (no sound hardware, no sound server) the output stays
// silent: music and effects are accepted and nothing sounds. Construct it before, and destroy it
// after, the music device and the effect player that use it.
class AudioOutput {
public:
    static constexpr int SampleRate = 44100;
    static constexpr int Channels = 2;
    // Frames per mixing buffer: about 23 ms, short enough that an effect sounds at once and long
    // enough that a busy desktop does not starve the device.
    static constexpr int BufferFrames = 1024;

    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool IsOpen() const { return m_open; }

    // Makes source the music of the output (nullptr: none). One source at a time. Returns once
    // the audio thread has stopped using the previous source, so that may then be destroyed.
    void SetMusicSource(MusicSource* source);

private:
    bool m_open = false;
};

} // namespace rotavex
