// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ShiftJisText.h"

#include <iconv.h>

namespace rotavex {

std::optional<std::string> EncodeShiftJis(const std::string& utf8)
{
    const iconv_t converter = iconv_open("CP932", "UTF-8");
    // iconv_open reports failure as the handle (iconv_t)-1.
    if (converter == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr)
        return std::nullopt;
    // A character takes at most two bytes in code page 932 and at least one in UTF-8.
    std::string out(utf8.size() * 2, '\0');
    std::string in = utf8;
    char* inPointer = in.data();
    std::size_t inLeft = in.size();
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace rotavex
