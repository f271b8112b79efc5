// SPDX-License-Identifier: GPL-3.0-or-later
// The effect player: WAV files played as the one effect of the shared audio output.
#pragma once

#include "platform/AudioOutput.h"
#include "ports/Devices.h"

#include <cstdint>
#include <memory>
#include <string>

namespace rotavex {

// The samples of a WAV file converted to format, or null when the file cannot be read as one.
// Converted as SDL_mixer converts the sounds it loads.
std::shared_ptr<const EffectSound> LoadWaveSound(const std::string& path,
                                                 const AudioFormat& format);

// The default sound in format: a soft 880 Hz beep of 120 ms.
std::shared_ptr<const EffectSound> MakeBeepSound(const AudioFormat& format);

// Plays each effect as the output's one effect, so a new effect ends the one still sounding; the
// music is rendered apart and is never touched. A file that cannot be loaded plays a short soft
// beep of our own instead. An effect asked for while the output is still opening is loaded and
// starts as soon as the device is open.
class WavEffectPlayer final : public EffectPlayer {
public:
    explicit WavEffectPlayer(AudioOutput& output);
    ~WavEffectPlayer() override;
    WavEffectPlayer(const WavEffectPlayer&) = delete;
    WavEffectPlayer& operator=(const WavEffectPlayer&) = delete;

    // With SndAsync returns at once; without it returns when the sound has ended. False when
    // nothing could be played (no audio device).
    bool PlaySound(const std::string& path, std::uint32_t flags) override;

private:
    AudioOutput& m_output;
};

} // namespace rotavex
