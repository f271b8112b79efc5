// The player for short WAV sound effects.
#pragma once

#include <cstdint>
#include <string>

namespace rotavex {

// Flag: return at once and let the sound play in the background.
inline constexpr std::uint32_t SndAsync = 0x0001;

class EffectPlayer {
public:
    virtual ~EffectPlayer() = default;

    // Plays the WAV file at path. A new effect ends one that is still sounding; a file that
    // cannot be played sounds a short default sound instead. Returns false when nothing
    // could be played at all.
    virtual bool PlaySound(const std::string& path, std::uint32_t flags) = 0;
};

} // namespace rotavex
