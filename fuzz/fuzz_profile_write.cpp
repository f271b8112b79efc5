// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a key into arbitrary profile-file bytes. Input: section NUL key NUL value NUL file bytes.
// A refused write must leave the file as it was; a successful one must read back as the value,
// keep every other key's value and change bytes inside one line only (or only add lines).
#include "FuzzFiles.h"
#include "platform/PrivateProfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

using rotavex::fuzzing::Folder;
using rotavex::fuzzing::WriteFile;

namespace {

constexpr std::size_t LargeBuffer = 1 << 20;

// The profile file, in the run's folder.
const std::string& FilePath()
{
    static const std::string path = WriteFile("set.sts", "");
    return path;
}

std::string ReadFile(const std::string& path)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) std::abort();
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

// The next NUL-terminated field of the input, or the default when there is none.
std::string_view TakeField(std::string_view& input, std::string_view fallback)
{
    const std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos) return fallback;
    const std::string_view field = input.substr(0, nul);
    input.remove_prefix(nul + 1);
    return field;
}

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameName(std::string_view a, std::string_view b)
{
    a = Trimmed(a);
    b = Trimmed(b);
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The section and key of the file's first section header and first key line after it.
struct OtherKey {
    std::string section = "Stage1";
    std::string key = "Time";
};

OtherKey FirstKeyOf(std::string_view bytes)
{
    OtherKey other;
    const std::size_t open = bytes.find('[');
    const std::size_t close = bytes.find(']', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return other;
    other.section = std::string(bytes.substr(open + 1, close - open - 1));
    const std::size_t lineStart = bytes.find('\n', close);
    if (lineStart == std::string_view::npos) return other;
    const std::size_t equals = bytes.find('=', lineStart + 1);
    if (equals == std::string_view::npos) return other;
    other.key = std::string(bytes.substr(lineStart + 1, equals - lineStart - 1));
    return other;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string section(TakeField(input, "Stage1"));
    const std::string key(TakeField(input, "HighScore"));
    const std::string value(TakeField(input, "150"));
    const std::string before(input);
    WriteFile("set.sts", before);

    const OtherKey other = FirstKeyOf(before);
    const std::string otherBefore = rotavex::GetPrivateProfileString(
        other.section, other.key, "<none>", LargeBuffer, FilePath());

    std::string reason;
    const bool written =
        rotavex::WritePrivateProfileString(section, key, value, FilePath(), &reason);
    const std::string after = ReadFile(FilePath());
    if (!written) {
        if (reason.empty() || after != before) std::abort();
        return 0;
    }

    if (rotavex::GetPrivateProfileString(section, key, "<none>", LargeBuffer, FilePath()) !=
        value) {
        std::abort();
    }
    if (!(SameName(other.section, section) && SameName(other.key, key)) &&
        rotavex::GetPrivateProfileString(other.section, other.key, "<none>", LargeBuffer,
                                         FilePath()) != otherBefore) {
        std::abort();
    }

    // The bytes that differ: what lies between the common start and the common end.
    const std::size_t limit = std::min(before.size(), after.size());
    std::size_t prefix = 0;
    while (prefix < limit && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < limit - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::string_view removed =
        std::string_view(before).substr(prefix, before.size() - prefix - suffix);
    const std::string_view added =
        std::string_view(after).substr(prefix, after.size() - prefix - suffix);
    // Either whole lines were added, or bytes inside one line were replaced.
    if (removed.find('\n') != std::string_view::npos) std::abort();
    if (!removed.empty() && added.find_first_of("\r\n") != std::string_view::npos) std::abort();
    return 0;
}
