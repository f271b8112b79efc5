// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rotavex {
namespace {

// Checks the conversions between text, doubles and 32-bit integers, mostly through tables in which
// an empty optional means that the text is refused. Text whose number lies outside the integer
// range is refused, whereas RoundToLong clamps a double to the nearest limit. A round trip ties
// the two double conversions together.
struct TextCase {
    const char* text;
    std::optional<double> expected;
};

// Spaces and tabs around the number are skipped, but a newline is not. 1e400 is well formed and
// still refused, because it is beyond the range of a double.
TEST(TextToDouble, AcceptsDecimalNumbersWithBlanksAndRejectsEverythingElse)
{
    const TextCase cases[] = {
        {"130", 130.0}, {" 12\t", 12.0}, {"+5", 5.0},      {"-2.5", -2.5}, {".5", 0.5},
        {"5.", 5.0},    {"1e3", 1000.0}, {"2.5E-1", 0.25}, {"", {}},       {"  ", {}},
        {".", {}},      {"-", {}},       {"abc", {}},      {"12abc", {}},  {"1 2", {}},
        {"1,5", {}},    {"1e", {}},      {"0x10", {}},     {"inf", {}},    {"nan", {}},
        {"1e400", {}},  {"--1", {}},     {"\n12", {}},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(TextToDouble(c.text), c.expected) << "text \"" << c.text << "\"";
    }
}

struct LongCase {
    const char* text;
    std::optional<std::int32_t> expected;
};

// The range is judged after rounding: 2147483647.4 is above the largest integer, yet it is
// accepted as 2147483647.
TEST(TextToLong, RoundsHalvesToEvenAndFailsOnNonNumbersAndOverflow)
{
    const LongCase cases[] = {
        {"100.5", 100},
        {"101.5", 102},
        {"-2.5", -2},
        {"-3.5", -4},
        {"0.5", 0},
        {"2.4999", 2},
        {" 150 ", 150},
        {"2147483647", 2147483647},
        {"2147483647.4", 2147483647},
        {"2147483647.5", {}}, // rounds to 2^31
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-2147483648.5", std::numeric_limits<std::int32_t>::min()}, // the even neighbour
        {"-2147483649", {}},
        {"1e10", {}},
        {"", {}},
        {"Small", {}},
    };
    for (const LongCase& c : cases) {
        EXPECT_EQ(TextToLong(c.text), c.expected) << "text \"" << c.text << "\"";
    }
}

TEST(DoubleToText, WritesWholeNumbersWithoutDecimalPoint)
{
    EXPECT_EQ(DoubleToText(130.0), "130");
    EXPECT_EQ(DoubleToText(-7.0), "-7");
    EXPECT_EQ(DoubleToText(0.0), "0");
    EXPECT_EQ(DoubleToText(-0.0), "0");
    EXPECT_EQ(DoubleToText(12.5), "12.5");
    EXPECT_EQ(DoubleToText(0.1), "0.1");
    // This is 2^32, so whole numbers cannot be written by way of a 32-bit integer.
    EXPECT_EQ(DoubleToText(4294967296.0), "4294967296");
}

TEST(DoubleToText, ReadsBackAsTheSameNumber)
{
    for (const double value : {130.0, -2.5, 1.0 / 3.0, 1e-7, 123456789012.0}) {
        const std::optional<double> back = TextToDouble(DoubleToText(value));
        ASSERT_TRUE(back) << DoubleToText(value);
        // The text need not carry every digit of 1/3, so the allowed error scales with the value:
        // about 1.3e-12 for 130.
        EXPECT_NEAR(*back, value, std::fabs(value) * 1e-14) << DoubleToText(value);
    }
}

TEST(RoundToLong, RoundsHalvesToEvenAndSaturates)
{
    EXPECT_EQ(RoundToLong(100.5), 100);
    EXPECT_EQ(RoundToLong(101.5), 102);
    EXPECT_EQ(RoundToLong(-2.5), -2);
    EXPECT_EQ(RoundToLong(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(RoundToLong(-1e12), std::numeric_limits<std::int32_t>::min());
    // NaN compares false with both limits, so clamping alone does not settle its result.
    EXPECT_EQ(RoundToLong(std::nan("")), 0);
}

} // namespace
} // namespace rotavex
