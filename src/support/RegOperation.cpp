// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RegOperation.h"

#include "support/TextHelpers.h"

#include <span>

namespace rotavex {

namespace {

constexpr std::size_t StringBufferSize = 4096; // bytes for a string value
constexpr std::size_t BinaryBufferSize = 4096; // bytes for a binary value
// A name can therefore have at most 79 characters, with the NUL as the 80th.
constexpr std::size_t NameBufferSize = 80;     // characters for a listed name, NUL included
constexpr std::size_t LongSize = 4;

// Shared by the string and 32-bit writers. The result of creating the key is not tested; success
// is decided by RegSetValue alone.
bool WriteValue(RegKey hKey, std::string_view subKey, std::string_view valueName,
                std::uint32_t type, std::span<const std::uint8_t> data)
{
    RegKey key = 0;
    // A key that cannot be created leaves key invalid, and the write then fails.
    RegCreateKey(hKey, subKey, key);
    const bool written = RegSetValue(key, valueName, type, data) == RegSuccess;
    // The result is already held in written, so closing the key cannot change what the caller
    // sees.
    RegCloseKey(key);
    return written;
}

using EnumFunction = RegResult (*)(RegKey, std::uint32_t, std::span<char>);

// The one listing loop behind EnumRegValues and EnumRegKeys, which differ only in the registry
// call passed as enumerate.
std::size_t EnumNames(RegKey hKey, std::string_view subKey, std::vector<std::string>& names,
                      EnumFunction enumerate)
{
    RegKey key = 0;
    if (RegOpenKey(hKey, subKey, key) != RegSuccess) return 0;
    std::size_t count = 0;
    // The number of names is not asked for beforehand; the first index that fails ends the loop.
    // With three names, indices 0 to 2 succeed, index 3 fails and count is 3.
    for (std::uint32_t i = 0;; ++i) {
        // A new buffer for each name, so no characters of a longer earlier name can remain behind
        // a shorter one.
        std::string buffer(NameBufferSize, ' ');
        if (enumerate(key, i, buffer) != RegSuccess) break;
        // Grows or cuts the caller's list one step at a time: five old entries become one on the
        // first pass. When no name is read this line never runs, so the old entries stay.
        names.resize(i + 1);
        names[i] = TrimAtNul(buffer);
        count = i + 1;
    }
    RegCloseKey(key);
    return count;
}

} // namespace

bool HasRegString(RegKey hKey, std::string_view subKey, std::string_view valueName)
{
    RegKey key = 0;
    if (RegOpenKey(hKey, subKey, key) != RegSuccess) return false;
    // The bytes read are thrown away; only whether the read succeeded matters. The buffer has the
    // same size as in GetRegString, so both accept the same lengths.
    std::vector<std::uint8_t> buffer(StringBufferSize);
    std::uint32_t type = REG_SZ;
    std::size_t size = buffer.size();
    const bool read = RegQueryValue(key, valueName, type, buffer, size) == RegSuccess;
    RegCloseKey(key);
    return read;
}

bool WriteRegString(RegKey hKey, std::string_view subKey, std::string_view valueName,
                    std::string_view value)
{
    std::vector<std::uint8_t> data(value.begin(), value.end());
    // A string_view need not end in a NUL, so one is added and counted in the stored size: "abc"
    // is stored as 4 bytes.
    data.push_back(0);
    return WriteValue(hKey, subKey, valueName, REG_SZ, data);
}

bool WriteRegLong(RegKey hKey, std::string_view subKey, std::string_view valueName,
                  std::int32_t value)
{
    // Taken as unsigned so that the bytes are plain bit patterns: -2 becomes FE FF FF FF in
    // storage order, which ReadRegLong turns back into -2.
    const auto bits = static_cast<std::uint32_t>(value);
    const std::uint8_t data[LongSize] = {
        static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
        static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    return WriteValue(hKey, subKey, valueName, REG_DWORD, data);
}

bool DeleteRegKey(RegKey hKey, std::string_view subKey, std::string_view childName)
{
    RegKey key = 0;
    // Opened rather than created, so that a delete under a missing subKey fails without leaving a
    // new key behind.
    if (RegOpenKey(hKey, subKey, key) != RegSuccess) return false;
    const bool deleted = RegDeleteKey(key, childName) == RegSuccess;
    RegCloseKey(key);
    return deleted;
}

bool DeleteRegValue(RegKey hKey, std::string_view subKey, std::string_view valueName)
{
    RegKey key = 0;
    if (RegOpenKey(hKey, subKey, key) != RegSuccess) return false;
    const bool deleted = RegDeleteValue(key, valueName) == RegSuccess;
    RegCloseKey(key);
    return deleted;
}

std::int32_t ReadRegLong(RegKey hKey, std::string_view subKey, std::string_view valueName,
                         std::int32_t defaultValue)
{
    RegKey key = 0;
    if (RegOpenKey(hKey, subKey, key) != RegSuccess) return defaultValue;
    // Zeroed so that a value shorter than 4 bytes leaves the high bytes 0: a single byte 05 reads
    // as 5.
    std::uint8_t data[LongSize] = {};
    std::uint32_t type = REG_DWORD;
    std::size_t size = LongSize;
    const bool read = RegQueryValue(key, valueName, type, data, size) == RegSuccess;
    RegCloseKey(key);
    if (!read) return defaultValue;
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 80 or more
    // (hexadecimal) shifted by 24 would run into the sign bit. The bytes 78 56 34 12 give
    // 0x12345678.
    const std::uint32_t bits = std::uint32_t{data[0]} | (std::uint32_t{data[1]} << 8) |
                               (std::uint32_t{data[2]} << 16) | (std::uint32_t{data[3]} << 24);
    return static_cast<std::int32_t>(bits);
}

bool WriteRegBinary(RegKey hKey, std::string_view subKey, std::string_view valueName,
                    const std::vector<std::uint8_t>& bytes, std::size_t length)
{
    RegKey key = 0;
    // This early return needs no RegCloseKey, since no key was obtained.
    if (RegCreateKey(hKey, subKey, key) != RegSuccess) return false;
    // Bytes past the end of the array are refused rather than read.
    const bool written =
        !bytes.empty() && length <= bytes.size() &&
        RegSetValue(key, valueName, REG_BINARY, std::span(bytes.data(), length)) == RegSuccess;
    RegCloseKey(key);
    return written;
}

std::size_t ReadRegBinary(RegKey hKey, std::string_view subKey, std::string_view valueName,
                          std::vector<std::uint8_t>& bytes)
{
    RegKey key = 0;
    if (RegOpenKey(hKey, subKey, key) != RegSuccess) return 0;
    // A fresh array with indices 0 to 4096, of which the first 4,096 bytes are read into.
    bytes.assign(BinaryBufferSize + 1, 0);
    std::uint32_t type = REG_BINARY;
    std::size_t size = BinaryBufferSize;
    const bool read = RegQueryValue(key, valueName, type, std::span(bytes.data(), BinaryBufferSize),
                                    size) == RegSuccess;
    // After a failed read size must not be relied on; setting it to 0 makes the resize empty the
    // array and the function return 0.
    if (!read) size = 0;
    // Cuts the array to the bytes read, so a 10-byte value leaves 10 entries and the size matches
    // the returned number.
    bytes.resize(size);
    RegCloseKey(key);
    return size;
}

std::string GetRegString(RegKey hKey, std::string_view subKey, std::string_view valueName,
                         std::string_view defaultValue)
{
    RegKey key = 0;
    if (RegOpenKey(hKey, subKey, key) != RegSuccess) return std::string(defaultValue);
    // Filled with NULs so that a value stored without a terminating NUL, if shorter than the
    // buffer, still ends where its bytes end.
    std::string buffer(StringBufferSize, '\0');
    std::uint32_t type = REG_SZ;
    std::size_t size = buffer.size();
    const bool read =
        RegQueryValue(key, valueName, type,
                      std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()),
                      size) == RegSuccess;
    RegCloseKey(key);
    // The default stands in only for a failed read: a stored empty string is returned as the empty
    // text.
    return read ? TrimAtNul(buffer) : std::string(defaultValue);
}

std::size_t EnumRegValues(RegKey hKey, std::string_view subKey, std::vector<std::string>& names)
{
    return EnumNames(hKey, subKey, names, RegEnumValue);
}

std::size_t EnumRegKeys(RegKey hKey, std::string_view subKey, std::vector<std::string>& names)
{
    return EnumNames(hKey, subKey, names, RegEnumKey);
}

} // namespace rotavex
