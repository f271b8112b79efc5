// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary directory for files a test writes, removed with everything in it at the end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rotavex::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory's path, ending in "/".
    const std::string& Path() const { return m_path; }
    // Writes bytes to the file name (relative; folders are made as needed) and returns its path.
    std::string Write(const std::string& name, std::string_view bytes) const;
    // The whole file, or the empty text when it cannot be read.
    std::string Read(const std::string& name) const;

private:
    std::string m_path;
};

// The names in a folder, sorted: what a test expects to find there and nothing more.
std::vector<std::string> FolderEntries(const std::string& folder);

} // namespace rotavex::testing
