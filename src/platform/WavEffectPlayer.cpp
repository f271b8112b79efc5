// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WavEffectPlayer.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace rotavex {

namespace {

// The default sound: a soft 880 Hz beep of 120 ms with raised-cosine edges of 10 ms, so that it
// starts and ends without a click.
constexpr double BeepHz = 880.0;
// Length and edges are in seconds, so MakeBeepSound works them out in frames for whatever rate the
// device has: at 48000 Hz the beep is 5760 frames with edges of 480.
constexpr double BeepSeconds = 0.120;
constexpr double BeepEdgeSeconds = 0.010;
// A quarter of the 16-bit full scale, about 8192, so a rounded sample always fits std::int16_t.
constexpr double BeepAmplitude = 0.25 * 32767.0;

// Appends the bytes of value in the machine's own byte order, which is what the SYS formats chosen
// in LoadWaveSound mean too. Both kinds of sound therefore reach the output in one layout.
template <typename Sample>
void PutSample(std::vector<std::uint8_t>& bytes, Sample value)
{
    const auto at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

} // namespace

std::shared_ptr<const EffectSound> LoadWaveSound(const std::string& path, const AudioFormat& format)
{
    SDL_AudioSpec wave{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    // From here on samples is SDL's memory, and each way out has to pass SDL_FreeWAV.
    if (!SDL_LoadWAV(path.c_str(), &wave, &samples, &length)) return nullptr;
    auto sound = std::make_shared<EffectSound>();
    const Uint16 outputFormat = format.floatSamples ? AUDIO_F32SYS : AUDIO_S16SYS;
    SDL_AudioCVT convert{};
    const int built = SDL_BuildAudioCVT(&convert, wave.format, wave.channels, wave.freq,
                                        outputFormat, AudioOutput::Channels, format.rate);
    // Negative means SDL knows no such conversion, 0 that the file already has the output's
    // format, and 1 that SDL_ConvertAudio has to run.
    if (built < 0) {
        SDL_FreeWAV(samples);
        return nullptr;
    }
    // Whole frames of the file only.
    const Uint32 frameBytes = SDL_AUDIO_BITSIZE(wave.format) / 8u * wave.channels;
    // With 16-bit stereo a frame is 4 bytes, so 1003 bytes of data count as 1000.
    convert.len = static_cast<int>(length - length % frameBytes);
    // SDL converts in place and may need up to len_mult times the input's size on the way, so the
    // buffer is made that large before the samples are copied in.
    sound->bytes.assign(static_cast<std::size_t>(convert.len) *
                            static_cast<std::size_t>(std::max(convert.len_mult, 1)),
                        0);
    std::memcpy(sound->bytes.data(), samples, static_cast<std::size_t>(convert.len));
    SDL_FreeWAV(samples);
    if (built == 1) {
        convert.buf = sound->bytes.data();
        if (SDL_ConvertAudio(&convert) != 0) return nullptr;
        // len_cvt is the length really produced, so this drops the unused tail of the working
        // buffer, which would otherwise be played as part of the sound.
        sound->bytes.resize(static_cast<std::size_t>(convert.len_cvt));
    }
    // Whole frames of the output only.
    const auto outputFrameBytes = static_cast<std::size_t>(format.BytesPerFrame());
    sound->bytes.resize(sound->bytes.size() - sound->bytes.size() % outputFrameBytes);
    return sound;
}

std::shared_ptr<const EffectSound> MakeBeepSound(const AudioFormat& format)
{
    const int frames = static_cast<int>(BeepSeconds * format.rate);
    const int edge = static_cast<int>(BeepEdgeSeconds * format.rate);
    auto sound = std::make_shared<EffectSound>();
    sound->bytes.reserve(static_cast<std::size_t>(frames) *
                         static_cast<std::size_t>(format.BytesPerFrame()));
    for (int i = 0; i < frames; ++i) {
        // Counts from the nearer end, so one formula shapes both edges. With an edge of 480 frames
        // the envelope is 0 at the first and last frame, 0.5 at 240 and 1 from 480 on. An edge of
        // 0 frames takes the 1.0 branch and never divides.
        const int fromEdge = std::min(i, frames - 1 - i);
        const double envelope =
            fromEdge >= edge ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * fromEdge / edge);
        const double t = static_cast<double>(i) / format.rate;
        const double value =
            BeepAmplitude * envelope * std::sin(2.0 * std::numbers::pi * BeepHz * t);
        // The same value goes to each channel in turn, which gives interleaved frames.
        for (int c = 0; c < AudioOutput::Channels; ++c) {
            if (format.floatSamples)
                PutSample(sound->bytes, static_cast<float>(value / 32768.0));
            else
                PutSample(sound->bytes, static_cast<std::int16_t>(std::lround(value)));
        }
    }
    return sound;
}

WavEffectPlayer::WavEffectPlayer(AudioOutput& output) : m_output(output) {}

WavEffectPlayer::~WavEffectPlayer()
{
    // The output is only referenced and lives on after the player, so an effect still sounding has
    // to be ended here.
    m_output.StopEffect();
}

bool WavEffectPlayer::PlaySound(const std::string& path, std::uint32_t flags)
{
    // The format is known only once the device is open, so loading is left to this function. It
    // holds its own copy of path because it may run after PlaySound has returned.
    const bool started = m_output.PlayEffect([path](const AudioFormat& format) {
        std::shared_ptr<const EffectSound> sound = LoadWaveSound(path, format);
        return sound ? sound : MakeBeepSound(format);
    });
    if (started && !(flags & SndAsync)) m_output.WaitForEffectToEnd();
    return started;
}

} // namespace rotavex
