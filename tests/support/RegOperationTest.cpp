// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RegOperation.h"

#include "fakes/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rotavex {
namespace {

namespace fs = std::filesystem;

// Checks the registry helpers against a store below a temporary configuration directory, so the
// tests share no state with each other or with the user's settings. SetRaw and Raw use the
// lower-level key calls, which lets a test plant a value of a chosen type and length and see the
// exact bytes a helper wrote. The tests cover byte formats, size and name limits, deletion, and
// what becomes of the caller's vectors when a read finds nothing.
constexpr std::string_view TestKey = "Software\\RegOperationTest";

// A stored value as its type and bytes. The bytes are a std::string so that embedded NULs count in
// comparisons, and the defaulted operator== is what EXPECT_EQ uses.
struct RawValue {
    std::uint32_t Type = 0;
    std::string Bytes;
    bool operator==(const RawValue&) const = default;
};

// Every test gets its own empty configuration directory.
class RegOperationTest : public ::testing::Test {
protected:
    // The final 1 makes setenv replace a value that is already in the environment; with 0 the
    // tests would run in the user's own directory.
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // The value as the registry holds it, or nothing when it is missing.
    static std::optional<RawValue> Raw(std::string_view subKey, std::string_view name)
    {
        RegKey key = 0;
        if (RegOpenKey(HKEY_CURRENT_USER, subKey, key) != RegSuccess) return std::nullopt;
        // Twice the 4096 bytes the helpers read at most, so a value they refuse for its length can
        // still be inspected. Only the first size bytes are meaningful afterwards.
        std::vector<std::uint8_t> buffer(8192);
        std::uint32_t type = 0;
        std::size_t size = 0;
        const RegResult result = RegQueryValue(key, name, type, buffer, size);
        // Closed before the result is looked at, so that the early return below does not leave the
        // key open.
        RegCloseKey(key);
        if (result != RegSuccess) return std::nullopt;
        return RawValue{
            type, std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size))};
    }

    // Plants a value under TestKey without the helpers' own formatting. A failed ASSERT here
    // returns from SetRaw only; the calling test goes on with its failure recorded.
    static void SetRaw(std::string_view name, std::uint32_t type, std::string_view bytes)
    {
        RegKey key = 0;
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, TestKey, key), RegSuccess);
        ASSERT_EQ(
            RegSetValue(key, name, type, std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
            RegSuccess);
        RegCloseKey(key);
    }

    testing::TempDir m_config;
};

TEST_F(RegOperationTest, WriteRegStringStoresTheTextWithExactlyOneNul)
{
    for (const std::string_view text : {"Rotavex", "", "two words"}) {
        ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, TestKey, "Text", text));
        // The empty text is stored as one NUL byte, not as a value of no bytes.
        EXPECT_EQ(Raw(TestKey, "Text"), (RawValue{REG_SZ, std::string(text) + '\0'}));
        EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, TestKey, "Text", "default"), text);
    }
}

TEST_F(RegOperationTest, WriteRegLongStoresFourBytesLowFirst)
{
    ASSERT_TRUE(WriteRegLong(HKEY_CURRENT_USER, TestKey, "Number", 15));
    // The length 4 is needed, because a plain literal would end at its first NUL and leave one
    // byte. The -2 below has no zero byte and needs no length.
    EXPECT_EQ(Raw(TestKey, "Number"), (RawValue{REG_DWORD, std::string("\x0F\0\0\0", 4)}));
    ASSERT_TRUE(WriteRegLong(HKEY_CURRENT_USER, TestKey, "Number", -2));
    EXPECT_EQ(Raw(TestKey, "Number"), (RawValue{REG_DWORD, "\xFE\xFF\xFF\xFF"}));
    EXPECT_EQ(ReadRegLong(HKEY_CURRENT_USER, TestKey, "Number", 0), -2);
}

TEST_F(RegOperationTest, ReadRegLongFallsBackToTheDefault)
{
    SetRaw("Long", REG_BINARY, "12345");
    SetRaw("Short", REG_BINARY, "\x01\x02");
    EXPECT_EQ(ReadRegLong(HKEY_CURRENT_USER, "Software\\Missing", "Number", 7), 7);
    EXPECT_EQ(ReadRegLong(HKEY_CURRENT_USER, TestKey, "Missing", 7), 7);
    // Five bytes do not fit in the four of the result, so the default is returned instead of a
    // cut-off number.
    EXPECT_EQ(ReadRegLong(HKEY_CURRENT_USER, TestKey, "Long", 7), 7);
    // The type is not checked and a shorter value fills only the low bytes.
    EXPECT_EQ(ReadRegLong(HKEY_CURRENT_USER, TestKey, "Short", 7), 0x0201);
}

TEST_F(RegOperationTest, StringReadsAreLimitedTo4096Bytes)
{
    // The limit counts each stored byte, a closing NUL included: 4096 letters fit, but the same
    // letters with a NUL make 4097 and are refused.
    SetRaw("Fits", REG_BINARY, std::string(4096, 'x'));
    SetRaw("TooLong", REG_SZ, std::string(4096, 'x') + '\0');
    // The empty name is the key's default value, which HasRegString looks for when it gets no
    // name. Its REG_DWORD type does not matter to that check.
    SetRaw("", REG_DWORD, std::string("\x01\0\0\0", 4));
    SetRaw("Inner", REG_SZ, std::string("ab\0cd\0", 6));

    EXPECT_TRUE(HasRegString(HKEY_CURRENT_USER, TestKey, "Fits"));
    EXPECT_TRUE(HasRegString(HKEY_CURRENT_USER, TestKey));
    EXPECT_FALSE(HasRegString(HKEY_CURRENT_USER, TestKey, "TooLong"));
    EXPECT_FALSE(HasRegString(HKEY_CURRENT_USER, TestKey, "Missing"));
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, TestKey, "TooLong", "default"), "default");
    // All six bytes are stored, but the text ends at the first NUL.
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, TestKey, "Inner", "default"), "ab");
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, "Software\\Missing", "Inner", "default"), "default");
}

// The vectors start out filled to show that a missing key leaves them untouched. The directory
// must still be empty at the end, so neither the reads nor the failed deletions may create a key
// on the way.
TEST_F(RegOperationTest, ReadingAMissingKeyCreatesNothing)
{
    std::vector<std::uint8_t> bytes = {1, 2};
    std::vector<std::string> names = {"kept"};
    EXPECT_FALSE(HasRegString(HKEY_CURRENT_USER, "Software\\Missing"));
    EXPECT_EQ(ReadRegBinary(HKEY_CURRENT_USER, "Software\\Missing", "Data", bytes), 0u);
    EXPECT_EQ(EnumRegValues(HKEY_CURRENT_USER, "Software\\Missing", names), 0u);
    EXPECT_EQ(EnumRegKeys(HKEY_CURRENT_USER, "Software\\Missing", names), 0u);
    EXPECT_FALSE(DeleteRegValue(HKEY_CURRENT_USER, "Software\\Missing", "Data"));
    EXPECT_FALSE(DeleteRegKey(HKEY_CURRENT_USER, "Software\\Missing", "Child"));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_TRUE(fs::is_empty(m_config.Path()));
}

TEST_F(RegOperationTest, BinaryValuesRoundTrip)
{
    const std::vector<std::uint8_t> data = {0, 0xFF, 'a', 0, '\n'};
    ASSERT_TRUE(WriteRegBinary(HKEY_CURRENT_USER, TestKey, "Data", data, data.size()));
    EXPECT_EQ(Raw(TestKey, "Data"), (RawValue{REG_BINARY, std::string(data.begin(), data.end())}));
    std::vector<std::uint8_t> read;
    EXPECT_EQ(ReadRegBinary(HKEY_CURRENT_USER, TestKey, "Data", read), data.size());
    EXPECT_EQ(read, data);

    // The count, not the size of the array, decides how much is stored: 2 of the 5 bytes.
    ASSERT_TRUE(WriteRegBinary(HKEY_CURRENT_USER, TestKey, "Prefix", data, 2));
    EXPECT_EQ(ReadRegBinary(HKEY_CURRENT_USER, TestKey, "Prefix", read), 2u);
    EXPECT_EQ(read, (std::vector<std::uint8_t>{0, 0xFF}));

    ASSERT_TRUE(WriteRegBinary(HKEY_CURRENT_USER, TestKey, "Empty", data, 0));
    // Filled beforehand so that the clearing shows. A value of no bytes and a missing key both
    // return 0, but only the former empties the vector.
    read = {9};
    EXPECT_EQ(ReadRegBinary(HKEY_CURRENT_USER, TestKey, "Empty", read), 0u);
    EXPECT_TRUE(read.empty());
}

TEST_F(RegOperationTest, BinaryReadsAreLimitedTo4096Bytes)
{
    SetRaw("Fits", REG_BINARY, std::string(4096, 'x'));
    SetRaw("TooLong", REG_BINARY, std::string(4097, 'x'));
    std::vector<std::uint8_t> read;
    EXPECT_EQ(ReadRegBinary(HKEY_CURRENT_USER, TestKey, "Fits", read), 4096u);
    EXPECT_EQ(read, std::vector<std::uint8_t>(4096, 'x'));
    EXPECT_EQ(ReadRegBinary(HKEY_CURRENT_USER, TestKey, "TooLong", read), 0u);
    // The vector held 4096 bytes from the read before. A value that is too long empties it, unlike
    // a missing key.
    EXPECT_TRUE(read.empty());
}

TEST_F(RegOperationTest, WriteRegBinaryWritesNothingFromAnEmptyArrayOrPastItsEnd)
{
    const std::vector<std::uint8_t> data = {1, 2, 3};
    // An empty array is refused even for a count of 0, while the same count with a filled array
    // stores an empty value, as BinaryValuesRoundTrip shows.
    EXPECT_FALSE(WriteRegBinary(HKEY_CURRENT_USER, TestKey, "Empty", {}, 0));
    EXPECT_FALSE(WriteRegBinary(HKEY_CURRENT_USER, TestKey, "Beyond", data, 4));
    EXPECT_EQ(Raw(TestKey, "Empty"), std::nullopt);
    EXPECT_EQ(Raw(TestKey, "Beyond"), std::nullopt);
    // The key itself is created before the array is looked at.
    EXPECT_TRUE(DeleteRegKey(HKEY_CURRENT_USER, "Software", "RegOperationTest"));
}

// A name of 79 characters is listed, while one of 80 ends the listing instead of being skipped, so
// names after it are lost too. Values come in the order they were written, which leaves First and
// the long name before the stop.
TEST_F(RegOperationTest, ListingsStopAtANameOfEightyCharacters)
{
    const std::string longest(79, 'a');
    const std::string tooLong(80, 'b');
    for (const std::string& name : {std::string("First"), longest, tooLong, std::string("Last")}) {
        ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, TestKey, name, "x"));
        ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, std::string(TestKey) + "\\" + name, "", ""));
    }
    std::vector<std::string> values;
    EXPECT_EQ(EnumRegValues(HKEY_CURRENT_USER, TestKey, values), 2u);
    EXPECT_EQ(values, (std::vector<std::string>{"First", longest}));

    // Subkeys are listed alphabetically: the long name of a's comes first and fits.
    std::vector<std::string> keys = {"a", "b", "c", "d", "e"};
    // The order ignores letter case: the a's, the b's, First, Last. The b's have 80 characters and
    // stop the listing after one name, and the five old entries shrink to that one.
    EXPECT_EQ(EnumRegKeys(HKEY_CURRENT_USER, TestKey, keys), 1u);
    EXPECT_EQ(keys, std::vector<std::string>{longest});
}

TEST_F(RegOperationTest, AnEmptyListingLeavesTheNamesAsTheyWere)
{
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, TestKey, "", ""));
    // Writing and then deleting the default value leaves a key that exists but has no values or
    // subkeys, which differs from a missing key.
    ASSERT_TRUE(DeleteRegValue(HKEY_CURRENT_USER, TestKey, ""));
    std::vector<std::string> names = {"old"};
    EXPECT_EQ(EnumRegValues(HKEY_CURRENT_USER, TestKey, names), 0u);
    EXPECT_EQ(EnumRegKeys(HKEY_CURRENT_USER, TestKey, names), 0u);
    EXPECT_EQ(names, std::vector<std::string>{"old"});
}

TEST_F(RegOperationTest, DeletingValuesAndKeys)
{
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, "Software\\Parent\\Child", "Value", "x"));
    EXPECT_TRUE(DeleteRegValue(HKEY_CURRENT_USER, "Software\\Parent\\Child", "Value"));
    EXPECT_FALSE(DeleteRegValue(HKEY_CURRENT_USER, "Software\\Parent\\Child", "Value"));
    // A key that still has a subkey is not deleted, so Child has to go before Parent. The next
    // call shows that the name may itself be a path.
    EXPECT_FALSE(DeleteRegKey(HKEY_CURRENT_USER, "Software", "Parent"));
    EXPECT_TRUE(DeleteRegKey(HKEY_CURRENT_USER, "Software", "Parent\\Child"));
    EXPECT_TRUE(DeleteRegKey(HKEY_CURRENT_USER, "Software", "Parent"));
    EXPECT_FALSE(HasRegString(HKEY_CURRENT_USER, "Software\\Parent\\Child", "Value"));
}

TEST_F(RegOperationTest, WritesBelowARefusedKeyNameFail)
{
    // The three refused forms are a ".." part, a slash inside a name, and an empty part between
    // two backslashes. The directory stays empty, so not even the leading Software key is created
    // before the refusal.
    EXPECT_FALSE(WriteRegString(HKEY_CURRENT_USER, "Software\\..\\..\\escape", "Value", "x"));
    EXPECT_FALSE(WriteRegLong(HKEY_CURRENT_USER, "Software/escape", "Value", 1));
    EXPECT_FALSE(WriteRegBinary(HKEY_CURRENT_USER, "Software\\\\escape", "Value", {1}, 1));
    EXPECT_TRUE(fs::is_empty(m_config.Path()));
}

} // namespace
} // namespace rotavex
