// SPDX-License-Identifier: GPL-3.0-or-later
// Writing names into stage sets made on systems whose text is Shift-JIS.
#pragma once

#include <optional>
#include <string>

namespace rotavex {

// The UTF-8 text in code page 932, the Shift-JIS that the game decodes; nothing when the text
// has a character that code page lacks or is not UTF-8.
std::optional<std::string> EncodeShiftJis(const std::string& utf8);

} // namespace rotavex
