// SPDX-License-Identifier: GPL-3.0-or-later
// The system clock: ticks that never go back, and a sleep that never ends before its tick.
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace rotavex {
namespace {

TEST(SystemClockTest, SleepUntilNeverEndsBeforeItsTick)
{
    SystemClock clock;
    for (const std::uint32_t ahead : {1u, 2u, 7u}) {
        SCOPED_TRACE(ahead);
        const std::uint32_t tick = clock.Now() + ahead;
        EXPECT_TRUE(clock.SleepUntil(tick));
        EXPECT_FALSE(TickBefore(clock.Now(), tick)); // late on a busy machine, never early
    }
    // A tick that has begun already: at once.
    const std::uint32_t now = clock.Now();
    EXPECT_TRUE(clock.SleepUntil(now - 5));
    EXPECT_TRUE(clock.SleepUntil(now));
}

} // namespace
} // namespace rotavex
