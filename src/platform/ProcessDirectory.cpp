// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessDirectory.h"

#include <filesystem>

namespace rotavex {

std::string ProcessDirectory::Get()
{
    // On failure current_path gives an empty path, hence an empty string.
    std::error_code ignored;
    return std::filesystem::current_path(ignored).string();
}

void ProcessDirectory::Change(const std::string& directory)
{
    // A failed change goes unreported and the old directory stays current.
    std::error_code ignored;
    std::filesystem::current_path(directory, ignored);
}

} // namespace rotavex
