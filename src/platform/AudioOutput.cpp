// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AudioOutput.h"

#include "platform/SdlLock.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

namespace rotavex {

AudioOutput::AudioOutput(std::function<void()> beforeOpen)
{
    {
        // The window toolkit handles quitting; SDL must not take SIGINT and SIGTERM from it.
        std::lock_guard sdl(SdlLock());
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Rotavex");
    }
    m_opener = std::thread([this, open = std::move(beforeOpen)] {
        OpenDevice(open);
        // SDL keeps per-thread data (its error text) for every thread that calls it; this one
        // ends here.
        SDL_TLSCleanup();
    });
}

AudioOutput::~AudioOutput()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_wake.notify_all();
        m_changed.notify_all();
    }
    // An open in progress cannot be cancelled; closing waits for it.
    m_opener.join();
    if (m_state != State::Open) return;
    std::lock_guard sdl(SdlLock());
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::OpenDevice(const std::function<void()>& beforeOpen)
{
    if (beforeOpen) beforeOpen();
    bool open = false;
    std::unique_lock sdl(SdlLock());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        // The device's own rate and sample format, so that SDL converts nothing on the way. The
        // dummy and disk drivers tell none and take what they are given.
        int rate = SampleRate;
        Uint16 format = AUDIO_S16SYS;
        SDL_AudioSpec device{};
        if (SDL_GetDefaultAudioInfo(nullptr, &device, 0) == 0) {
            if (device.freq > 0) rate = device.freq;
            if (device.format == AUDIO_F32SYS) format = AUDIO_F32SYS;
        }
        if (Mix_OpenAudioDevice(rate, format, Channels, BufferFrames, nullptr,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) == 0) {
            Mix_QuerySpec(&rate, &format, nullptr);
            {
                std::lock_guard lock(m_mutex);
                m_format.rate = rate;
                m_format.floatSamples = format == AUDIO_F32SYS;
            }
            // Installed once for the life of the device; the music source is ours to swap.
            Mix_HookMusic(Mix, this);
            open = true;
        } else {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    sdl.unlock();

    std::unique_lock lock(m_mutex);
    if (!open) {
        m_state = State::Failed;
        m_pendingEffect = nullptr;
        m_changed.notify_all();
        return;
    }
    // An effect asked for while the device opened starts now; a newer one asked for while this
    // one loads replaces it.
    while (m_pendingEffect && !m_closing) {
        const EffectLoader load = std::move(m_pendingEffect);
        m_pendingEffect = nullptr;
        const AudioFormat format = m_format;
        lock.unlock();
        std::shared_ptr<const EffectSound> sound = load(format);
        lock.lock();
        if (m_pendingEffect) continue;
        if (sound)
            StartEffect(std::move(sound));
        else
            m_effectEnded = m_effectSerial;
    }
    m_state = State::Open;
    m_changed.notify_all();
}

bool AudioOutput::IsOpen() const
{
    return WaitForFormat().has_value();
}

bool AudioOutput::OpenFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_state != State::Opening;
}

std::optional<AudioFormat> AudioOutput::WaitForFormat() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_state != State::Opening; });
    if (m_state != State::Open) return std::nullopt;
    return m_format;
}

void AudioOutput::SetMusicSource(MusicSource* source)
{
    // The audio thread renders the source with the mutex held.
    std::lock_guard lock(m_mutex);
    m_source = source;
}

void AudioOutput::Wake()
{
    std::lock_guard lock(m_mutex);
    m_wakeRequested = true;
    m_wake.notify_one();
}

bool AudioOutput::PlayEffect(EffectLoader load)
{
    std::unique_lock lock(m_mutex);
    if (m_state == State::Failed || m_closing) return false;
    if (m_state == State::Opening) {
        m_pendingEffect = std::move(load);
        ++m_effectSerial;
        return true;
    }
    const AudioFormat format = m_format;
    lock.unlock();
    // Read and converted without the lock, so the audio thread never waits for the disk.
    std::shared_ptr<const EffectSound> sound = load(format);
    if (!sound) return false;
    lock.lock();
    ++m_effectSerial;
    StartEffect(std::move(sound));
    return true;
}

void AudioOutput::StartEffect(std::shared_ptr<const EffectSound> sound)
{
    // The sound it replaces is freed here, never on the audio thread.
    m_effect = std::move(sound);
    m_effectAt = 0;
    m_wakeRequested = true;
    m_wake.notify_one();
}

void AudioOutput::WaitForEffectToEnd()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t serial = m_effectSerial;
    m_changed.wait(lock, [&] {
        return m_effectEnded >= serial || m_effectSerial != serial || m_closing ||
               m_state == State::Failed;
    });
}

void AudioOutput::StopEffect()
{
    std::lock_guard lock(m_mutex);
    m_pendingEffect = nullptr;
    m_effect.reset();
    m_effectEnded = m_effectSerial;
    m_changed.notify_all();
}

bool AudioOutput::IsAsleep() const
{
    std::lock_guard lock(m_mutex);
    return m_asleep;
}

AudioOutput::StayAwake::StayAwake(AudioOutput& output) : m_output(output)
{
    std::lock_guard lock(m_output.m_mutex);
    ++m_output.m_holds;
    m_output.m_wake.notify_one();
}

AudioOutput::StayAwake::~StayAwake()
{
    std::lock_guard lock(m_output.m_mutex);
    --m_output.m_holds;
}

void AudioOutput::SetTap(Tap tap, void* context)
{
    std::lock_guard lock(m_mutex);
    m_tap = tap;
    m_tapContext = context;
}

void AudioOutput::Mix(void* output, std::uint8_t* stream, int byteCount)
{
    static_cast<AudioOutput*>(output)->MixBuffer(stream, byteCount);
}

void AudioOutput::MixBuffer(std::uint8_t* stream, int byteCount)
{
    std::unique_lock lock(m_mutex);
    // Nothing sounded at the end of the last buffer: sleep here, with no timer running, until a
    // tune or an effect starts. The buffer then being written carries the new sound.
    if (m_quiet && !m_wakeRequested && m_holds == 0 && !m_closing) {
        m_asleep = true;
        m_changed.notify_all();
        m_wake.wait(lock, [this] { return m_wakeRequested || m_holds > 0 || m_closing; });
        m_asleep = false;
    }
    m_wakeRequested = false;

    const bool music =
        m_source && m_source->RenderMusic(stream, byteCount / m_format.BytesPerFrame(), m_format);
    bool effect = false;
    if (m_effect && m_effectAt < m_effect->bytes.size()) {
        // Added at full volume with clipping, as SDL_mixer's channels add their sounds.
        const std::size_t count =
            std::min(static_cast<std::size_t>(byteCount), m_effect->bytes.size() - m_effectAt);
        SDL_MixAudioFormat(stream, m_effect->bytes.data() + m_effectAt,
                           m_format.floatSamples ? AUDIO_F32SYS : AUDIO_S16SYS,
                           static_cast<Uint32>(count), SDL_MIX_MAXVOLUME);
        m_effectAt += count;
        effect = m_effectAt < m_effect->bytes.size();
        if (!effect) {
            m_effectEnded = m_effectSerial;
            m_changed.notify_all();
        }
    }
    m_quiet = !music && !effect;
    if (m_tap) m_tap(m_tapContext, stream, byteCount);
}

} // namespace rotavex
