// SPDX-License-Identifier: GPL-3.0-or-later
// Reads keys from arbitrary profile-file bytes. The names asked for come from the bytes
// themselves (bracketed texts and texts before "="), so that keys are found as well as missed.
#include "FuzzFiles.h"
#include "platform/PrivateProfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using rotavex::fuzzing::Folder;
using rotavex::fuzzing::WriteFile;

namespace {

constexpr std::size_t GameBufferSize = 1024;
constexpr std::size_t MaxNames = 3;

// One folder for the whole run, removed at exit.
// The profile file, in the run's folder.
const std::string& FilePath()
{
    static const std::string path = WriteFile("set.sts", "");
    return path;
}

// Names taken from the first lines: the text after open (or from the line's start when open is
// NUL) up to close.
std::vector<std::string> NamesIn(std::string_view bytes, char open, char close)
{
    std::vector<std::string> names;
    std::size_t lineBegin = 0;
    while (names.size() < MaxNames && lineBegin < bytes.size()) {
        std::size_t lineEnd = bytes.find('\n', lineBegin);
        if (lineEnd == std::string_view::npos) lineEnd = bytes.size();
        const std::string_view line = bytes.substr(lineBegin, lineEnd - lineBegin);
        lineBegin = lineEnd + 1;

        std::size_t from = 0;
        if (open != '\0') {
            from = line.find(open);
            if (from == std::string_view::npos) continue;
            ++from;
        }
        const std::size_t to = line.find(close, from);
        if (to != std::string_view::npos) names.emplace_back(line.substr(from, to - from));
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    WriteFile("set.sts", bytes);

    std::vector<std::string> sections = NamesIn(bytes, '[', ']');
    std::vector<std::string> keys = NamesIn(bytes, '\0', '=');
    sections.push_back("Stage1");
    keys.push_back("HighScore");
    const std::size_t smallBuffer = size % 8;

    for (const std::string& section : sections) {
        rotavex::PrivateProfileHasSection(section, FilePath());
        for (const std::string& key : keys) {
            const std::string value =
                rotavex::GetPrivateProfileString(section, key, "-", GameBufferSize, FilePath());
            if (value.size() >= GameBufferSize) std::abort();
            const std::string cut =
                rotavex::GetPrivateProfileString(section, key, "-", smallBuffer, FilePath());
            if (cut.size() > (smallBuffer == 0 ? 0 : smallBuffer - 1)) std::abort();
            if (value.compare(0, cut.size(), cut) != 0) std::abort();
        }
    }
    return 0;
}
