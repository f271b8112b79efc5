// SPDX-License-Identifier: GPL-3.0-or-later
// Describing the game to the maker's update-check tool, when that tool is installed.
#pragma once

#include <string>
#include <string_view>

namespace rotavex {

// The first step of the start-up sequence. When HKEY_CURRENT_USER\Software\Norvelt has a
// readable unnamed value, writes the maker's site, the game's build number, its names and
// executablePath there; otherwise writes nothing. executablePath is the real path of the running
// executable. Failed writes are skipped silently and the writes after them still run.
void RegisterWithUpdateChecker(const std::string& executablePath);

// The "FilePath" the registration writes: the executable's directory with a separator at its
// end, then its file name without the extension, then ".EXE".
std::string UpdateCheckerFilePath(std::string_view executablePath);

} // namespace rotavex
