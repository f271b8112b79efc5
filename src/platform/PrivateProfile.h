// SPDX-License-Identifier: GPL-3.0-or-later
// Private-profile (INI) files: the text format of stage sets.
#pragma once

#include "ports/Devices.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rotavex {

// The format: "[Name]" opens a section, "key=value" lines give its values, lines whose first
// non-blank character is ";" are comments and other lines without "=" are ignored. Names match
// without regard to ASCII letter case and with the blanks around them removed; where a section
// or a key appears twice, the first one counts. Lines end in LF or CR LF; a UTF-8 byte-order mark
// at the start is skipped. Values are bytes and pass unchanged.

// Returns the value of key in section of the file, or defaultValue when the file, the section or
// the key does not exist (a folder or an unreadable file counts as missing). The blanks around a
// value and one pair of matching quotes (" or ') enclosing it are removed. The result is cut to
// bufferSize - 1 bytes.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferSize,
                                    const std::string& fileName);

// Sets key in section to value: an existing value is replaced in place, a missing key is added at
// the end of its section, a missing section at the end of the file, and a missing file is
// created. Every other byte of the file stays as it was; added lines take the line end of the
// file's first line (CR LF for a new file). A value that would not read back as itself (blanks
// at its ends, or enclosed in quotes) is written in double quotes. Names that are empty or hold
// "]", "=" or a line break, keys starting with ";" or "[", and values with a line break are
// refused, as is a read-only file. The file is replaced atomically, so a failed write leaves it
// untouched. On failure returns false and, when failureReason is given, stores a short English
// reason there.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& fileName,
                               std::string* failureReason = nullptr);

// The bytes of a file with key in section set to value, exactly as WritePrivateProfileString
// would write them; nothing, with the reason in failureReason when given, for the names and
// values it refuses.
std::optional<std::string> WithProfileValue(std::string_view bytes, std::string_view section,
                                            std::string_view key, std::string_view value,
                                            std::string* failureReason = nullptr);

// One section of a file's bytes: from the start of its "[Name]" line to the start of the next
// section's line (or the end of the file), with where the name stands inside the brackets.
struct ProfileSection {
    std::string Name;
    std::size_t Begin = 0, End = 0;
    std::size_t NameBegin = 0, NameEnd = 0;
};
// The sections in the order they stand; text before the first one belongs to none.
std::vector<ProfileSection> ProfileSections(std::string_view bytes);

// Whether two section or key names are the same name to the reader.
bool SameProfileName(std::string_view a, std::string_view b);

// True when the file has a section of that name.
bool PrivateProfileHasSection(std::string_view section, const std::string& fileName);

// ProfileFiles on the real files.
class DiskProfileFiles final : public ProfileFiles {
public:
    std::string Get(const std::string& fileName, std::string_view section, std::string_view key,
                    std::size_t bufferSize) override;
    bool Write(const std::string& fileName, std::string_view section, std::string_view key,
               std::string_view value, std::string* failureReason) override;
    bool HasSection(const std::string& fileName, std::string_view section) override;
    void Exclusively(const std::string& fileName, const std::function<void()>& update) override;
};

// The profile of one file read once, for a reader that asks for many of its values (the editor
// opening a set of thousands of stages): every Get and HasSection of that file is answered from
// the bytes given, as the functions above would answer them for a file holding those bytes, in
// time that does not grow with the file. Other files are read from the disk. It only reads:
// writes are refused.
class ProfileSnapshot final : public ProfileFiles {
public:
    ProfileSnapshot(std::string fileName, std::string bytes);

    std::string Get(const std::string& fileName, std::string_view section, std::string_view key,
                    std::size_t bufferSize) override;
    bool Write(const std::string& fileName, std::string_view section, std::string_view key,
               std::string_view value, std::string* failureReason) override;
    bool HasSection(const std::string& fileName, std::string_view section) override;
    void Exclusively(const std::string& fileName, const std::function<void()>& update) override;

private:
    struct Value {
        std::size_t Begin = 0, End = 0;
    };
    std::string m_fileName, m_bytes;
    // By section and then key name in ASCII lower case; the first section of a name, and in it
    // the first key of a name, as the reader takes them.
    std::unordered_map<std::string, std::unordered_map<std::string, Value>> m_sections;
};

} // namespace rotavex
