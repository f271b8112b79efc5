// Music and effect devices that play nothing, for a build without the audio output.
#pragma once

#include "platform/EffectPlayer.h"
#include "platform/MusicDevice.h"

namespace rotavex {

// Accepts every command; the mode query answers "stopped".
class SilentMusicDevice final : public MusicDevice {
public:
    std::uint32_t SendString(std::string_view command, char* reply,
                             std::uint32_t replyLength) override;
};

class SilentEffectPlayer final : public EffectPlayer {
public:
    bool PlaySound(const std::string&, std::uint32_t) override { return true; }
};

} // namespace rotavex
