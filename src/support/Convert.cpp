// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Convert.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace rotavex {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A plain range test does not depend on the locale and also holds for negative char values, for
// which std::isdigit is undefined.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Checks the whole text against the accepted shape, so that from_chars never sees "inf", "nan"
// or hexadecimal forms.
bool IsDecimalNumber(std::string_view t)
{
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." and a
    // lone sign fail.
    std::size_t digits = 0;
    while (i < t.size() && IsDigit(t[i]))
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigit(t[i]))
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < t.size() && IsDigit(t[i]))
            ++i, ++exponentDigits;
        // An exponent mark needs at least one digit after it: "1e5" passes, "1e" and "1e+" do not.
        if (exponentDigits == 0) return false;
    }
    // Anything left over refuses the text: in "12abc" the scan stops at index 2 of 5.
    return i == t.size();
}

} // namespace

std::optional<double> TextToDouble(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    if (!IsDecimalNumber(text)) return std::nullopt;
    // std::from_chars takes a minus sign but no plus sign. The shape check guarantees at least one
    // digit, so front() is valid here.
    if (text.front() == '+') text.remove_prefix(1);

    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A well-formed text can still fail here: "1e999" is beyond the range of a double and gives
    // nothing.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> TextToLong(std::string_view text)
{
    const std::optional<double> value = TextToDouble(text);
    if (!value) return std::nullopt;
    const double rounded = std::nearbyint(*value); // the default rounding: halves to even
    // Compared as doubles before the cast, because casting an out-of-range double to an integer is
    // undefined. "2147483647.4" rounds down to the maximum and is accepted; "2147483647.5" rounds
    // to 2147483648 and is refused.
    if (rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(rounded);
}

std::string DoubleToText(double value)
{
    if (value == 0) return "0"; // also -0
    // Whole numbers below 1e15 have at most 15 digits and convert exactly to 64 bits. From 1e15 on
    // the general format takes over, which writes 1e15 itself as "1e+15".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        return LongToText(static_cast<std::int64_t>(value));
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

std::string LongToText(std::int64_t value)
{
    return std::to_string(value);
}

std::int32_t RoundToLong(double value)
{
    // NaN compares false with both limits, so without this test it would reach the cast, where its
    // conversion is undefined.
    if (std::isnan(value)) return 0;
    const double rounded = std::nearbyint(value);
    if (rounded <= std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (rounded >= std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(rounded);
}

} // namespace rotavex
