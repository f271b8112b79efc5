// Reading and writing keys of the loaded stage-set file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rotavex {

class ProfileFiles;

// The value of key in section, or the empty text; cut to 1023 bytes.
std::string GetINI(ProfileFiles& files, const std::string& fileName, std::string_view section,
                   std::string_view key);
// Nonzero on success, 0 on failure with the reason in failureReason when given.
std::int32_t WriteINI(ProfileFiles& files, const std::string& fileName, std::string_view section,
                      std::string_view key, std::string_view value,
                      std::string* failureReason = nullptr);

} // namespace rotavex
