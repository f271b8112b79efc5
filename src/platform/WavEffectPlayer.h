// The effect player: WAV files on one mixer channel of the shared audio output.
#pragma once

#include "game/Devices.h"
#include "platform/AudioOutput.h"

#include <cstdint>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace rotavex {

// Plays each effect on the one effect channel, so a new effect ends the one still sounding; the
// music is rendered apart from the channels and is never touched. A file that cannot be loaded
// plays a short soft beep of our own instead.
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
    std::vector<std::int16_t> m_beepSamples; // the default sound, in the output's format
    Mix_Chunk* m_beep = nullptr;
    Mix_Chunk* m_loaded = nullptr; // the last effect read from a file; freed when replaced
};

} // namespace rotavex
