// Private-profile (INI) files: the text format of stage sets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rotavex {

// Returns the value of key in section of the file, or defaultValue when the file, the section or
// the key does not exist. Section and key names match without regard to ASCII letter case; the
// blanks around a value are removed. The result is cut to bufferSize - 1 bytes.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferSize,
                                    const std::string& fileName);

// Sets key in section to value: an existing value is replaced in place, a missing key is added at
// the end of its section, a missing section at the end of the file, and a missing file is
// created. Every other byte of the file stays as it was. The file is replaced atomically, so a
// failed write leaves it untouched. On failure returns false and, when failureReason is given,
// stores a short English reason there.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& fileName,
                               std::string* failureReason = nullptr);

// True when the file has a section of that name.
bool PrivateProfileHasSection(std::string_view section, const std::string& fileName);

// The profile functions as the game reaches them, so that a test can stand in for the disk.
class ProfileFiles {
public:
    virtual ~ProfileFiles() = default;
    virtual std::string Get(const std::string& fileName, std::string_view section,
                            std::string_view key, std::size_t bufferSize) = 0;
    virtual bool Write(const std::string& fileName, std::string_view section,
                       std::string_view key, std::string_view value,
                       std::string* failureReason) = 0;
    virtual bool HasSection(const std::string& fileName, std::string_view section) = 0;
};

// ProfileFiles on the real files.
class DiskProfileFiles final : public ProfileFiles {
public:
    std::string Get(const std::string& fileName, std::string_view section, std::string_view key,
                    std::size_t bufferSize) override;
    bool Write(const std::string& fileName, std::string_view section, std::string_view key,
               std::string_view value, std::string* failureReason) override;
    bool HasSection(const std::string& fileName, std::string_view section) override;
};

} // namespace rotavex
