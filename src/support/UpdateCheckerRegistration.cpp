// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/UpdateCheckerRegistration.h"

#include "support/RegOperation.h"
#include "support/TextHelpers.h"

#include <cstdint>
#include <filesystem>

namespace rotavex {

namespace {

constexpr std::string_view ToolKey = "Software\\Norvelt";
constexpr std::string_view MakerKey = "Software\\Norvelt\\rotavex@example.org";
constexpr std::string_view GameKey = "Software\\Norvelt\\rotavex@example.org\\rotavx";
constexpr std::int32_t BuildNumber = 15;

} // namespace

std::string UpdateCheckerFilePath(std::string_view executablePath)
{
    const std::filesystem::path path(executablePath);
    // The ".EXE" is written in capitals whatever the real extension, as the tool expects.
    return AddBackslash(path.parent_path().string()) + path.filename().stem().string() + ".EXE";
}

void RegisterWithUpdateChecker(const std::string& executablePath)
{
    if (!HasRegString(HKEY_CURRENT_USER, ToolKey)) return;
    // The order is part of what the tool sees: the maker's key first, then the game's.
    WriteRegString(HKEY_CURRENT_USER, MakerKey, "DisplayHost", "www.example.org");
    WriteRegString(HKEY_CURRENT_USER, MakerKey, "InfoURL",
                   "http://www.example.org/rotavex/update.inf");
    WriteRegString(HKEY_CURRENT_USER, MakerKey, "Author",
                   "Rotavex developers (http://www.example.org/)");
    WriteRegLong(HKEY_CURRENT_USER, GameKey, "Build", BuildNumber);
    WriteRegString(HKEY_CURRENT_USER, GameKey, "DistinctName", "rotavx");
    WriteRegString(HKEY_CURRENT_USER, GameKey, "DisplayName", "Rotavex");
    WriteRegString(HKEY_CURRENT_USER, GameKey, "FilePath", UpdateCheckerFilePath(executablePath));
}

} // namespace rotavex
