#include "platform/WavEffectPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <numbers>

namespace rotavex {

namespace {

constexpr int EffectChannel = 0;
// The default sound: a soft 880 Hz beep of 120 ms with raised-cosine edges of 10 ms, so that it
// starts and ends without a click.
constexpr double BeepHz = 880.0;
constexpr double BeepSeconds = 0.120;
constexpr double BeepEdgeSeconds = 0.010;
constexpr double BeepAmplitude = 0.25 * 32767.0;
// How often a waiting (not asynchronous) call checks whether its sound has ended.
constexpr Uint32 WaitPollMs = 5;

std::vector<std::int16_t> MakeBeep()
{
    const int frames = static_cast<int>(BeepSeconds * AudioOutput::SampleRate);
    const int edge = static_cast<int>(BeepEdgeSeconds * AudioOutput::SampleRate);
    std::vector<std::int16_t> samples;
    samples.reserve(std::size_t(frames) * AudioOutput::Channels);
    for (int i = 0; i < frames; ++i) {
        const int fromEdge = std::min(i, frames - 1 - i);
        const double envelope =
            fromEdge >= edge ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * fromEdge / edge);
        const double t = static_cast<double>(i) / AudioOutput::SampleRate;
        const auto value = static_cast<std::int16_t>(
            std::lround(BeepAmplitude * envelope * std::sin(2.0 * std::numbers::pi * BeepHz * t)));
        for (int c = 0; c < AudioOutput::Channels; ++c)
            samples.push_back(value);
    }
    return samples;
}

} // namespace

WavEffectPlayer::WavEffectPlayer(AudioOutput& output) : m_output(output)
{
    if (!m_output.IsOpen()) return;
    m_beepSamples = MakeBeep();
    m_beep = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(m_beepSamples.data()),
                               static_cast<Uint32>(m_beepSamples.size() * sizeof(std::int16_t)));
}

WavEffectPlayer::~WavEffectPlayer()
{
    if (!m_output.IsOpen()) return;
    Mix_HaltChannel(EffectChannel);
    if (m_loaded) Mix_FreeChunk(m_loaded);
    if (m_beep) Mix_FreeChunk(m_beep);
}

bool WavEffectPlayer::PlaySound(const std::string& path, std::uint32_t flags)
{
    if (!m_output.IsOpen()) return false;
    Mix_Chunk* loaded = Mix_LoadWAV(path.c_str());
    Mix_Chunk* chunk = loaded ? loaded : m_beep;
    if (!chunk) return false;
    // Playing on a busy channel replaces its sound with the device locked, so the previous
    // chunk is no longer in use once the call returns.
    const bool started = Mix_PlayChannel(EffectChannel, chunk, 0) == EffectChannel;
    if (!started) Mix_HaltChannel(EffectChannel);
    if (m_loaded) Mix_FreeChunk(m_loaded);
    m_loaded = loaded;
    if (!started) return false;
    if (!(flags & SndAsync)) {
        while (Mix_Playing(EffectChannel))
            SDL_Delay(WaitPollMs);
    }
    return true;
}

} // namespace rotavex
