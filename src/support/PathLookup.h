// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the files a stage set names, as sets made on systems without letter case in file names
// name them.
#pragma once

#include <string>

namespace rotavex {

// Reads "\" in path as a separator. When no file exists at path with exactly that letter case,
// each component that does not exist is looked up without regard to letter case in its directory.
// Returns the path found, or the path as given (with "/" separators) when nothing matches.
std::string ResolveStagePath(const std::string& path);

} // namespace rotavex
