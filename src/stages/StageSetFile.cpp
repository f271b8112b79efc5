#include "stages/StageSetFile.h"

#include "platform/PrivateProfile.h"
#include "support/TextHelpers.h"

namespace rotavex {

namespace {

// The reply buffer of a profile read, in bytes, its terminating NUL included.
constexpr std::size_t IniBufferSize = 1024;

} // namespace

std::string GetINI(ProfileFiles& files, const std::string& fileName, std::string_view section,
                   std::string_view key)
{
    // The reply stands in a buffer that ends in a NUL; the value is the text up to the first NUL.
    return TrimAtNul(files.Get(fileName, section, key, IniBufferSize) + '\0');
}

std::int32_t WriteINI(ProfileFiles& files, const std::string& fileName, std::string_view section,
                      std::string_view key, std::string_view value, std::string* failureReason)
{
    return files.Write(fileName, section, key, value, failureReason) ? 1 : 0;
}

} // namespace rotavex
