// SPDX-License-Identifier: GPL-3.0-or-later
// Turning the bytes of stage files into characters.
#pragma once

#include <string>
#include <string_view>

namespace rotavex {

// Decodes bytes as UTF-8 when they are valid UTF-8, otherwise as Shift-JIS (code page 932). A
// byte sequence that is not Shift-JIS either gives one U+FFFD per byte, so nothing is lost from
// the count of characters. A UTF-8 byte-order mark at the start is dropped.
std::u32string DecodeText(std::string_view bytes);

// The same, as UTF-8 for showing to the player.
std::string DecodeToUtf8(std::string_view bytes);

} // namespace rotavex
