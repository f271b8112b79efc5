// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <ctime>

namespace rotavex {

std::uint32_t SystemClock::Now()
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    return static_cast<std::uint32_t>(ms);
}

bool SystemClock::SleepUntil(std::uint32_t tick)
{
    // Now() is the monotonic clock in whole milliseconds, cut to 32 bits: the tick begins the
    // given number of milliseconds after the start of the current one.
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    const auto ahead = static_cast<std::int32_t>(tick - static_cast<std::uint32_t>(ms));
    if (ahead <= 0) return true;
    const std::int64_t wakeMs = ms + ahead;
    timespec wake{};
    wake.tv_sec = static_cast<time_t>(wakeMs / 1000);
    wake.tv_nsec = static_cast<long>(wakeMs % 1000) * 1'000'000;
    // The steady clock is CLOCK_MONOTONIC; an interrupted sleep is taken up again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {
    }
    return true;
}

} // namespace rotavex
