// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a registry values file from arbitrary bytes. Whatever parses must come back unchanged
// when it is written out and read again, so that rewriting a key never alters its other values.
#include "platform/Registry.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto values = rotavex::ParseRegValues(bytes);
    if (!values) return 0;

    const auto again = rotavex::ParseRegValues(rotavex::FormatRegValues(*values));
    if (!again || again->size() != values->size()) std::abort();
    for (std::size_t i = 0; i < values->size(); ++i) {
        const rotavex::RegValue& a = (*values)[i];
        const rotavex::RegValue& b = (*again)[i];
        if (a.Name != b.Name || a.Type != b.Type || a.Data != b.Data) std::abort();
    }
    return 0;
}
