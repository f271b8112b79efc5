// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TextHelpers.h"

#include <cstdint>

namespace rotavex {

std::string TrimAtNul(std::string_view text)
{
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) return {};
    return std::string(text.substr(0, nul));
}

std::string AddBackslash(std::string_view path)
{
    // Without this an empty path would come out as the bare separator, which names the root.
    // UpdateCheckerFilePath joins a directory that can be empty this way.
    if (path.empty()) return {};
    if (path.back() == PathSeparator) return std::string(path);
    return std::string(path) + PathSeparator;
}

std::string RemoveBackslash(std::string_view text, bool keepRoot)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // The second search cannot fail, since a non-blank was just found. For " ab " first is 1 and
    // the last non-blank is 2, so 2 characters are kept.
    std::string_view t = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (keepRoot && t.size() <= 3) return std::string(t);
    // Only one separator goes: "a//" becomes "a/".
    if (t.back() == PathSeparator) t.remove_suffix(1);
    return std::string(t);
}

std::string GetDir(std::string_view path)
{
    const std::string p = RemoveBackslash(path, false);
    // The backward scan runs on a 16-bit counter: a longer path has no directory part.
    if (p.size() > INT16_MAX) return {};
    // For "/a" the separator is at 0, so the result is empty, just as without one.
    const std::size_t last = p.rfind(PathSeparator);
    if (last == std::string::npos) return {};
    return p.substr(0, last);
}

std::string GetFileName(std::string_view path)
{
    // Nothing is trimmed first, unlike in GetDir: "a/b/" gives the empty text.
    const std::size_t last = path.rfind(PathSeparator);
    if (last == std::string_view::npos) return std::string(path);
    return std::string(path.substr(last + 1));
}

std::string StageCountText(std::int64_t count)
{
    return std::to_string(count) + (count == 1 ? " stage" : " stages");
}

} // namespace rotavex
