// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where texts become numbers and numbers become texts.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rotavex {

// Decimal text to a number: optional blanks around it, an optional sign, digits with an
// optional decimal point and an optional exponent. Anything else, the empty text included, is
// not a number.
std::optional<double> TextToDouble(std::string_view text);

// As TextToDouble, then rounded to the nearest integer with halves to even. Fails also when the
// value does not fit in 32 bits.
std::optional<std::int32_t> TextToLong(std::string_view text);

// The decimal text of a number; a whole number is written without a decimal point (130, not
// 130.0), others with up to 15 significant digits.
std::string DoubleToText(double value);
std::string LongToText(std::int64_t value);

// Rounds to the nearest integer with halves to even, saturating at the limits of 32 bits.
std::int32_t RoundToLong(double value);

// The whole text as a number in the plain form of std::from_chars (no blanks, no plus sign), for
// the file formats and command lines of our own; nothing when anything is left over or the value
// does not fit Number.
template <class Number>
std::optional<Number> ParseWholeNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return value;
}

} // namespace rotavex
