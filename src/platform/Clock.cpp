#include "platform/Clock.h"

#include <chrono>

namespace rotavex {

std::uint32_t SystemClock::Now()
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    return static_cast<std::uint32_t>(ms);
}

} // namespace rotavex
