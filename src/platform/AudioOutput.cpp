#include "platform/AudioOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace rotavex {

namespace {

void MixMusic(void* source, Uint8* stream, int byteCount)
{
    constexpr int bytesPerFrame = AudioOutput::Channels * static_cast<int>(sizeof(std::int16_t));
    static_cast<MusicSource*>(source)->RenderMusic(reinterpret_cast<std::int16_t*>(stream),
                                                   byteCount / bytesPerFrame);
}

} // namespace

AudioOutput::AudioOutput()
{
    // The window toolkit handles quitting; SDL must not take SIGINT and SIGTERM from it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Rotavex");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    // No format changes allowed: SDL converts for the hardware, and the music renderer and the
    // effect player can rely on 16-bit stereo at SampleRate.
    if (Mix_OpenAudioDevice(SampleRate, AUDIO_S16SYS, Channels, BufferFrames, nullptr, 0) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    m_open = true;
}

AudioOutput::~AudioOutput()
{
    if (!m_open) return;
    Mix_HookMusic(nullptr, nullptr);
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::SetMusicSource(MusicSource* source)
{
    if (!m_open) return;
    // Mix_HookMusic swaps the hook with the audio device locked.
    if (source)
        Mix_HookMusic(MixMusic, source);
    else
        Mix_HookMusic(nullptr, nullptr);
}

} // namespace rotavex
