// SPDX-License-Identifier: GPL-3.0-or-later
// Registry helpers: test for, read and write string, 32-bit and binary values, delete values and
// keys, and list the names of values and subkeys. Each function opens or creates the key it
// needs, makes one registry call on it and closes it again; the module keeps no state. None
// reports an error: a failure shows only in the result. An empty valueName is the key's unnamed
// (default) value; subKey has "\" between its levels.
#pragma once

#include "platform/Registry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rotavex {

// True when the value can be read into a buffer of 4,096 bytes, whatever its type.
bool HasRegString(RegKey hKey, std::string_view subKey, std::string_view valueName = {});
// Stores value followed by one NUL as a REG_SZ value, creating the key when it is missing.
bool WriteRegString(RegKey hKey, std::string_view subKey, std::string_view valueName,
                    std::string_view value);
// Stores the 4 bytes of value, least significant first, as a REG_DWORD value.
bool WriteRegLong(RegKey hKey, std::string_view subKey, std::string_view valueName,
                  std::int32_t value);
// Deletes the subkey childName of subKey.
bool DeleteRegKey(RegKey hKey, std::string_view subKey, std::string_view childName);
bool DeleteRegValue(RegKey hKey, std::string_view subKey, std::string_view valueName);
// The first 4 bytes of the value as a signed number (a shorter value fills the low bytes), or
// defaultValue when it cannot be read into 4 bytes. The type is not checked.
std::int32_t ReadRegLong(RegKey hKey, std::string_view subKey, std::string_view valueName,
                         std::int32_t defaultValue);
// Stores the first length bytes of bytes as a REG_BINARY value. The key is created even when
// nothing is written: an empty array, or a length beyond its end, writes nothing and gives false.
bool WriteRegBinary(RegKey hKey, std::string_view subKey, std::string_view valueName,
                    const std::vector<std::uint8_t>& bytes, std::size_t length);
// Reads at most 4,096 bytes of the value into bytes and returns their number. When the key
// cannot be opened, returns 0 and leaves bytes as they were; when the value cannot be read,
// returns 0 and empties bytes.
std::size_t ReadRegBinary(RegKey hKey, std::string_view subKey, std::string_view valueName,
                          std::vector<std::uint8_t>& bytes);
// The value's bytes up to their first NUL, or defaultValue when it cannot be read into 4,096
// bytes.
std::string GetRegString(RegKey hKey, std::string_view subKey, std::string_view valueName,
                         std::string_view defaultValue);
// Lists the value names (EnumRegValues) or subkey names (EnumRegKeys) of subKey into names and
// returns how many were stored. A name of 80 characters or more ends the listing at its index.
// names is left as it was when the key cannot be opened or the list is empty; otherwise it is
// cut or grown to the names stored.
std::size_t EnumRegValues(RegKey hKey, std::string_view subKey, std::vector<std::string>& names);
std::size_t EnumRegKeys(RegKey hKey, std::string_view subKey, std::vector<std::string>& names);

} // namespace rotavex
