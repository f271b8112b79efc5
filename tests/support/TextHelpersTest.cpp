// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TextHelpers.h"

#include <gtest/gtest.h>

namespace rotavex {
namespace {

using namespace std::string_literals;

// The fields are std::string, not const char*, so an argument can hold NUL bytes and still be
// compared at its full length.
struct HelperCase {
    std::string argument;
    std::string expected;
};

TEST(TrimAtNul, KeepsTheTextBeforeTheFirstNulAndNothingWithoutOne)
{
    // The s suffix keeps the bytes after a NUL. Without it "\0abc" would convert to an empty
    // string and merely repeat the last row of that kind. Text with no NUL at all gives "", not
    // the text itself.
    const HelperCase cases[] = {
        {"abc\0def"s, "abc"}, {"\0abc"s, ""},
        {"abc", ""},          {"", ""},
        {"a\0b\0"s, "a"},     {"\xE3\x81\x82\0"s, "\xE3\x81\x82"},
    };
    for (const HelperCase& c : cases)
        EXPECT_EQ(TrimAtNul(c.argument), c.expected);
}

TEST(AddBackslash, AddsOneSeparatorUnlessThereIsOne)
{
    const HelperCase cases[] = {
        {"", ""},
        {"C:/dir", "C:/dir/"},
        {"C:/dir/", "C:/dir/"},
        {"C:", "C:/"},
        {"dir ", "dir /"},       // blanks are not trimmed
        {"C:\\dir", "C:\\dir/"}, // "\" is an ordinary character here
    };
    for (const HelperCase& c : cases) {
        EXPECT_EQ(AddBackslash(c.argument), c.expected) << c.argument;
    }
}

TEST(RemoveBackslash, TrimsSpacesAndOneTrailingSeparator)
{
    struct Case {
        std::string text;
        bool keepRoot;
        std::string expected;
    };
    // With keepRoot the separator stays when exactly three characters are left, whatever they are:
    // "C:/" and "/a/" keep it, while "/ab/" has four and loses it. One separator goes at most, so
    // "C:/dir//" still ends in one.
    const Case cases[] = {
        {"C:/", true, "C:/"},
        {"C:/", false, "C:"},
        {" C:/dir/ ", false, "C:/dir"},
        {"C:/dir//", false, "C:/dir/"},
        {" C:/ ", true, "C:/"}, // three characters after trimming
        {"/a/", true, "/a/"},
        {"/ab/", true, "/ab"},
        {"\tC:/dir/", false, "\tC:/dir"}, // only spaces are blanks here
        {"   ", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoveBackslash(c.text, c.keepRoot), c.expected)
            << "\"" << c.text << "\" keepRoot " << c.keepRoot;
    }
}

TEST(GetDir, DropsTheLastComponent)
{
    // A trailing separator is dropped before the last component is, so "C:/dir/" becomes "C:/dir"
    // and then "C:". No separator is left at a root: "/file.sts" gives "".
    const HelperCase cases[] = {
        {"C:/dir/sub/file.sts", "C:/dir/sub"},
        {"C:/file.sts", "C:"},
        {"C:/dir/", "C:"},
        {"//server/share/file.sts", "//server/share"},
        {"file.sts", ""},
        {"/file.sts", ""},
        {"", ""},
        {" /home/player/sets/a.sts ", "/home/player/sets"},
    };
    for (const HelperCase& c : cases)
        EXPECT_EQ(GetDir(c.argument), c.expected) << c.argument;
}

TEST(GetDir, GivesTheEmptyTextForPathsLongerThan32767Characters)
{
    constexpr std::size_t LongestScannable = 32767;
    // "/dir/" takes 5 characters, so 32762 times x brings the path to exactly 32767.
    const std::string atLimit = "/dir/" + std::string(LongestScannable - 5, 'x');
    ASSERT_EQ(atLimit.size(), LongestScannable);
    EXPECT_EQ(GetDir(atLimit), "/dir");
    // At 32768 characters the result is empty, not a shortened path.
    EXPECT_EQ(GetDir(atLimit + "x"), "");
    // The trailing separator goes before the length counts.
    EXPECT_EQ(GetDir(atLimit + "/"), "/dir");
}

TEST(GetFileName, GivesThePartAfterTheLastSeparator)
{
    // Unlike GetDir, a trailing separator is not dropped first here, so a path that ends in one
    // has an empty file name.
    const HelperCase cases[] = {
        {"C:/dir/file.sts", "file.sts"},
        {"C:/dir/", ""},
        {"file.sts", "file.sts"},
        {"", ""},
    };
    for (const HelperCase& c : cases) {
        EXPECT_EQ(GetFileName(c.argument), c.expected) << c.argument;
    }
}

} // namespace
} // namespace rotavex
