// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TextDecoding.h"

#include <gtest/gtest.h>

namespace rotavex {
namespace {

using namespace std::string_literals;

// "ステージ" (stage) in the two encodings stage files come in.
constexpr std::string_view StageUtf8 = "\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8";
// The second bytes 58, 65, 5B and 57 are also the ASCII codes of "X", "e", "[" and "W", so the
// decoder has to take the bytes in pairs.
constexpr std::string_view StageShiftJis = "\x83\x58\x83\x65\x81\x5B\x83\x57";

struct DecodeCase {
    const char* what;
    std::string bytes;
    std::u32string expected;
};

// Bytes that are not valid UTF-8 are read as code page 932. A leading byte-order mark is dropped
// in either case and does not force UTF-8 on what follows; elsewhere it stays as U+FEFF.
TEST(DecodeText, DecodesUtf8AndShiftJisToTheSameCharacters)
{
    const DecodeCase cases[] = {
        {"ASCII", "Stage 1", U"Stage 1"},
        {"empty", "", U""},
        {"UTF-8", std::string(StageUtf8), U"ステージ"},
        {"Shift-JIS", std::string(StageShiftJis), U"ステージ"},
        {"Shift-JIS with ASCII", "1-" + std::string(StageShiftJis), U"1-ステージ"},
        // Code page 932 keeps these two ASCII, where plain Shift-JIS gives yen and overline.
        {"Shift-JIS backslash and tilde", std::string(StageShiftJis) + "\\~", U"ステージ\\~"},
        {"half-width katakana", "\xB1\xB2", U"\uFF71\uFF72"},
        {"UTF-8 byte-order mark",
         "\xEF\xBB\xBF"
         "abc",
         U"abc"},
        {"mark before Shift-JIS", "\xEF\xBB\xBF" + std::string(StageShiftJis), U"ステージ"},
        {"mark not at the start", "a\xEF\xBB\xBF", U"a\uFEFF"},
        // An overlong "/" is not UTF-8; as code page 932 it is two half-width katakana.
        {"overlong UTF-8", "\xC0\xAF", U"\uFF80\uFF6F"},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodeText(c.bytes), c.expected) << c.what;
}

// A space cannot be a second byte, so in "\x83 x" only the lead byte is replaced and the space
// survives. The literal with \x80 is split because "b" would be read as another hex digit, and the
// s suffix keeps the text after the NUL.
TEST(DecodeText, GivesOneReplacementPerByteThatIsNoCharacter)
{
    const DecodeCase cases[] = {
        {"undefined byte",
         "a\x80"
         "b",
         U"a\uFFFDb"},
        {"lead byte with a bad second byte", "\x83 x", U"\uFFFD x"},
        {"lead byte at the end", std::string(StageShiftJis) + "\x83", U"ステージ\uFFFD"},
        {"several bad bytes", "\x80\x80\xA0", U"\uFFFD\uFFFD\uFFFD"},
        {"NUL kept", "a\0b"s, U"a\0b"s},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodeText(c.bytes), c.expected) << c.what;
}

TEST(DecodeToUtf8, GivesUtf8ForEveryInput)
{
    EXPECT_EQ(DecodeToUtf8(StageUtf8), StageUtf8);
    EXPECT_EQ(DecodeToUtf8(StageShiftJis), StageUtf8);
    EXPECT_EQ(DecodeToUtf8("\xEF\xBB\xBF"
                           "Set"),
              "Set");
    // EF BF BD is U+FFFD, the replacement character, in UTF-8.
    EXPECT_EQ(DecodeToUtf8("x\x80"), "x\xEF\xBF\xBD");
    EXPECT_EQ(DecodeToUtf8("\xF0\x9F\x8E\xAE"), "\xF0\x9F\x8E\xAE"); // four-byte UTF-8 kept
}

} // namespace
} // namespace rotavex
