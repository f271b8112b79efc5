// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary bytes as a plan or a recorded run, as --replay and the store of runs read
// files: what is read must write back to a text that reads as the same plan.
#include "game/Plan.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const std::optional<rotavex::Plan> plan = rotavex::PlanFromText(bytes, problem);
    if (!plan) {
        if (problem.empty()) std::abort();
        return 0;
    }
    const std::optional<rotavex::Plan> again =
        rotavex::PlanFromText(rotavex::PlanToText(*plan), problem);
    if (!again || !(*again == *plan)) std::abort();
    return 0;
}
