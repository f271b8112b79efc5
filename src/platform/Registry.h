// SPDX-License-Identifier: GPL-3.0-or-later
// A per-user registry of keys holding typed values, kept in plain files.
//
// The store of HKEY_CURRENT_USER is the directory
//     $XDG_CONFIG_HOME/rotavex-registry/HKEY_CURRENT_USER
// ($XDG_CONFIG_HOME is ~/.config when it is unset, empty or not an absolute path). Every key is a
// directory named as the key was first created; its subkeys are the directories inside it. Key
// names and value names match without regard to ASCII letter case and keep the case they were
// created with. The values of a key, its unnamed (default) value included, are kept in the file
// ".values" in the key's directory, each with its exact type and bytes; a missing file means a
// key without values. Every change replaces that file atomically.
//
// A key path ("subKey") has "\" between its levels. A level may not be empty, "." or "..", nor
// hold "/" or NUL, nor be named ".values": such paths are refused with RegBadName, so that no
// path can reach outside the store. A values file that cannot be read or parsed is taken as
// damaged: reads find no values in it, and every change to that key's values fails with
// RegDamaged, leaving the file as it is.
//
// Nothing in the store is reached through a symbolic link, so that no call creates, changes or
// deletes anything outside it. A key path that meets a link at any level, the store's own
// directories "rotavex-registry" and "HKEY_CURRENT_USER" included, is refused with
// RegLinkRefused; a link is never listed as a subkey, and a key holding one is not deleted. A
// ".values" that is a link is taken as damaged, and the link and its target are left as they
// are: its key is not deleted either (RegDamaged). $XDG_CONFIG_HOME (or ~/.config) and the
// directories above it may be links: they are the user's to place.
//
// Handles are process-wide and may be used from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rotavex {

// A key handle: the root HKEY_CURRENT_USER or one returned by RegOpenKey or RegCreateKey. 0 is
// never a valid handle.
using RegKey = std::uint32_t;
inline constexpr RegKey HKEY_CURRENT_USER = 0x80000001;

// Value types. Any other number is stored and returned as it is.
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;

// Results of the registry functions.
using RegResult = int;
inline constexpr RegResult RegSuccess = 0;
inline constexpr RegResult RegNotFound = 1;    // no such key or value
inline constexpr RegResult RegBadName = 2;     // a key path or name that is refused (see above)
inline constexpr RegResult RegBadHandle = 3;   // not an open key
inline constexpr RegResult RegMoreData = 4;    // the buffer is too small for the data or name
inline constexpr RegResult RegNoMoreItems = 5; // an enumeration index past the last entry
inline constexpr RegResult RegDamaged = 6;     // the key's values file is damaged: not changed
inline constexpr RegResult RegHasSubkeys = 7;  // a key to delete still has subkeys
inline constexpr RegResult RegStoreError = 8;  // the disk refused, or there is no home directory
inline constexpr RegResult RegLinkRefused = 9; // a symbolic link in the store is in the way

// Opens the existing key subKey below parent (an empty subKey opens parent again). Creates
// nothing. key is 0 unless the result is RegSuccess.
RegResult RegOpenKey(RegKey parent, std::string_view subKey, RegKey& key);
// Opens subKey below parent, creating each missing level.
RegResult RegCreateKey(RegKey parent, std::string_view subKey, RegKey& key);
// Ends a handle. Closing the root is allowed and does nothing.
RegResult RegCloseKey(RegKey key);

// Reads the value valueName (empty: the unnamed value). On success type is its type, the first
// size bytes of data are its bytes and the rest of data is untouched. When the value is larger
// than data, the result is RegMoreData, type and size give the value's type and size and data
// is untouched.
RegResult RegQueryValue(RegKey key, std::string_view valueName, std::uint32_t& type,
                        std::span<std::uint8_t> data, std::size_t& size);
// Stores data as the value valueName with the given type, replacing a value of that name.
RegResult RegSetValue(RegKey key, std::string_view valueName, std::uint32_t type,
                      std::span<const std::uint8_t> data);
RegResult RegDeleteValue(RegKey key, std::string_view valueName);
// Deletes the key subKey below key, with its values; a key that has subkeys is not deleted.
RegResult RegDeleteKey(RegKey key, std::string_view subKey);

// The name of the value at index (0, 1, ... in the order the values were first set), written
// into name followed by a NUL. A name that does not fit with its NUL gives RegMoreData.
RegResult RegEnumValue(RegKey key, std::uint32_t index, std::span<char> name);
// The same for the subkeys, in alphabetical order without regard to ASCII letter case.
RegResult RegEnumKey(RegKey key, std::uint32_t index, std::span<char> name);

// The values file ("rotavex registry values 1" on its first line, then one line per value:
// the type in decimal, ":", the name in hexadecimal, ":", the data in hexadecimal).
struct RegValue {
    std::string Name;
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
};
// The values in a values file, or nothing when the file is damaged (any departure from the
// format, a name holding NUL, two values whose names match).
std::optional<std::vector<RegValue>> ParseRegValues(std::string_view bytes);
std::string FormatRegValues(const std::vector<RegValue>& values);

} // namespace rotavex
