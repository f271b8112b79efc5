// The millisecond clock the frame loop paces itself by, on the system's monotonic clock.
#pragma once

#include "game/Devices.h"

namespace rotavex {

class SystemClock final : public Clock {
public:
    std::uint32_t Now() override;
};

} // namespace rotavex
