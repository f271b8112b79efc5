// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the files a stage set names, as sets made on systems without letter case in file names
// name them, and the program directory the game's own data lies in.
#pragma once

#include <string>

namespace rotavex {

// Reads "\" in path as a separator. When no file exists at path with exactly that letter case,
// each component that does not exist is looked up without regard to letter case in its directory.
// Returns the path found, or the path as given (with "/" separators) when nothing matches.
std::string ResolveStagePath(const std::string& path);

// The program directory: the folder of the game's music, effects, help and bundled stage set.
// executableDir is the real folder of the executable. A build tree keeps the data beside the
// executable, which is taken when it holds the music the start-up opens ("Bgm1.mid"); an installed
// program finds it at installedDataDir, a relative path from executableDir that the build fixes,
// taken as its real path when it is a folder. Otherwise executableDir.
std::string FindProgramDirectory(const std::string& executableDir,
                                 const std::string& installedDataDir);

} // namespace rotavex
