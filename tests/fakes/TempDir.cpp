// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rotavex::testing {

// Makes a uniquely named directory with mkdtemp and removes it with all its contents in the
// destructor, so its lifetime is that of the object. m_path keeps a trailing "/", because Write
// and Read join file names to it by plain concatenation. FolderEntries stands apart from the class
// and lists any folder.
TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "rotavex-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    m_path = pattern + "/";
}

TempDir::~TempDir()
{
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor, which would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::Write(const std::string& name, std::string_view bytes) const
{
    const std::filesystem::path path = m_path + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is closed as the function returns, so the caller finds the bytes already flushed.
    return path.string();
}

std::string TempDir::Read(const std::string& name) const
{
    std::ifstream in(m_path + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no specified order, so comparisons need the sort.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace rotavex::testing
