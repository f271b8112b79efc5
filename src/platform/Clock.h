// The millisecond clock the frame loop paces itself by.
#pragma once

#include <cstdint>

namespace rotavex {

// A tick count in milliseconds from an arbitrary start. It wraps after 2^32 ms (49.7 days), so
// ticks are only ever compared through TickBefore.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t Now() = 0;
};

// True when tick a comes before tick b. Correct across the wrap as long as the two lie less
// than 2^31 ms (24.8 days) apart.
constexpr bool TickBefore(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::int32_t>(a - b) < 0;
}

// The monotonic system clock.
class SystemClock final : public Clock {
public:
    std::uint32_t Now() override;
};

} // namespace rotavex
