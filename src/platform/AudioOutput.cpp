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
    m_device = std::thread([this, open = std::move(beforeOpen)] {
        OpenDevice(open);
        PauseWhileQuiet();
        CloseDevice();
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
    m_device.join();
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

void AudioOutput::PauseWhileQuiet()
{
    std::unique_lock lock(m_mutex);
    while (m_state == State::Open && !m_closing) {
        // One sleep of the audio thread lasting PauseAfter; the thread does not tell when it
        // wakes, so a later sleep is told from this one by its count.
        m_changed.wait(lock, [this] { return m_asleep || m_closing; });
        const std::uint64_t sleep = m_sleeps;
        if (m_changed.wait_for(lock, PauseAfter,
                               [&] { return !m_asleep || m_sleeps != sleep || m_closing; }))
            continue;

        // SDL_mixer locks the device to close it: the callback must not sleep meanwhile. A sound
        // asked for from here on waits for the close and opens the device again.
        m_pausing = true;
        m_wake.notify_all();
        lock.unlock();
        {
            std::lock_guard sdl(SdlLock());
            // The music hook stays installed: SDL_mixer keeps it across a close and an open, so
            // that the first buffer of the device opened again is ours.
            Mix_CloseAudio();
        }
        lock.lock();
        m_pausing = false;
        m_paused = true;
        m_changed.notify_all();

        m_wake.wait(lock, [this] { return ResumeWanted(); });
        if (m_closing) break;
        // The format the sounds are made in: SDL converts, should the device now differ.
        const AudioFormat format = m_format;
        lock.unlock();
        bool open = false;
        {
            std::lock_guard sdl(SdlLock());
            open =
                Mix_OpenAudioDevice(format.rate, format.floatSamples ? AUDIO_F32SYS : AUDIO_S16SYS,
                                    Channels, BufferFrames, nullptr, 0) == 0;
            if (!open) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        lock.lock();
        m_paused = false;
        if (!open) m_state = State::Failed;
        m_changed.notify_all();
    }
}

void AudioOutput::CloseDevice()
{
    std::unique_lock lock(m_mutex);
    if (m_state != State::Open) return;
    const bool open = !m_paused;
    lock.unlock();
    std::lock_guard sdl(SdlLock());
    // Also when closed for the quiet: the next device opened must not call into this output.
    Mix_HookMusic(nullptr, nullptr);
    if (open) Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
    m_wake.notify_all();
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
    m_wake.notify_all();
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
    return m_asleep || m_pausing || m_paused;
}

bool AudioOutput::IsPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_pausing || m_paused;
}

AudioOutput::StayAwake::StayAwake(AudioOutput& output) : m_output(output)
{
    std::unique_lock lock(m_output.m_mutex);
    ++m_output.m_holds;
    m_output.m_wake.notify_all();
    m_output.m_changed.wait(lock, [this] {
        return !(m_output.m_pausing || m_output.m_paused) || m_output.m_state == State::Failed ||
               m_output.m_closing;
    });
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
    // The device closes: SDL_mixer's silence, and a sound asked for meanwhile waits for the
    // device opened again.
    if (m_pausing) return;
    // Nothing sounded at the end of the last buffer: sleep here, with no timer running, until a
    // tune or an effect starts. The buffer then being written carries the new sound.
    if (m_quiet && !ResumeWanted()) {
        m_asleep = true;
        ++m_sleeps;
        m_changed.notify_all();
        m_wake.wait(lock, [this] { return ResumeWanted() || m_pausing; });
        m_asleep = false;
        if (m_pausing) return;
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
