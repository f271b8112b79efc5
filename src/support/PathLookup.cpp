// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PathLookup.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace rotavex {

namespace {

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The entry of dir whose name equals name apart from ASCII letter case. When several do, the
// first in byte order is taken, so the choice does not depend on the order the folder lists them.
std::optional<std::string> FindIgnoringCase(const std::string& dir, std::string_view name)
{
    std::error_code ec;
    std::filesystem::directory_iterator entries(dir.empty() ? "." : dir, ec);
    std::optional<std::string> found;
    for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
        std::string entryName = entries->path().filename().string();
        if (SameIgnoringCase(entryName, name) && (!found || entryName < *found)) {
            found = std::move(entryName);
        }
    }
    return found;
}

} // namespace

// Each component that is replaced is replaced by an entry of the folder reached so far whose name
// differs from it in letter case alone. Such a name is never "." or ".." and holds no "/", so the
// result leads through the same folders as the given path and never out of them; only the
// components the name itself contains (a ".." included) decide where it goes.
std::string ResolveStagePath(const std::string& path)
{
    std::string given = path;
    std::replace(given.begin(), given.end(), '\\', '/');
    if (given.empty() || Exists(given)) return given;

    std::string resolved;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(given.find('/', begin), given.size());
        const std::string_view component = std::string_view(given).substr(begin, end - begin);
        const bool plain = !component.empty() && component != "." && component != "..";
        if (plain && !Exists(resolved + std::string(component))) {
            const std::optional<std::string> match = FindIgnoringCase(resolved, component);
            if (!match) return given;
            resolved += *match;
        } else {
            resolved += component;
        }
        if (end == given.size()) break;
        resolved += '/';
        begin = end + 1;
    }
    return resolved;
}

// Neither folder comes from outside input: executableDir is where the system says the running
// executable lies, and installedDataDir is fixed when building.
std::string FindProgramDirectory(const std::string& executableDir,
                                 const std::string& installedDataDir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_regular_file(fs::path(executableDir) / "Bgm1.mid", ec)) return executableDir;
    const fs::path installed = fs::canonical(fs::path(executableDir) / installedDataDir, ec);
    if (!ec && fs::is_directory(installed, ec)) return installed.string();
    return executableDir;
}

} // namespace rotavex
