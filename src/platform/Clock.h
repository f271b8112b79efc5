// SPDX-License-Identifier: GPL-3.0-or-later
// The millisecond clock the frame loop paces itself by, on the system's monotonic clock.
#pragma once

#include "ports/Devices.h"

namespace rotavex {

class SystemClock final : public Clock {
public:
    std::uint32_t Now() override;
    // Sleeps on the monotonic clock until the instant the tick begins, to the microsecond as far
    // as the system's timers allow.
    bool SleepUntil(std::uint32_t tick) override;
};

} // namespace rotavex
