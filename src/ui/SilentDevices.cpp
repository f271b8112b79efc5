/*
 * Answers every music command with 0 and plays nothing, writing a terminated text reply when the
 * caller supplies a buffer.
 */
#include "ui/SilentDevices.h"

#include <algorithm>
#include <cstring>

namespace rotavex {

std::uint32_t SilentMusicDevice::SendString(std::string_view command, char* reply,
                                            std::uint32_t replyLength)
{
    if (replyLength == 0 || reply == nullptr) return 0;
    const std::string_view answer = command.starts_with("status") ? "stopped" : "";
    // One byte is kept for the terminator: a 5-byte buffer receives "stop".
    const std::size_t length = std::min<std::size_t>(answer.size(), replyLength - 1);
    std::memcpy(reply, answer.data(), length);
    reply[length] = '\0';
    return 0;
}

} // namespace rotavex
