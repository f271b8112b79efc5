// SPDX-License-Identifier: GPL-3.0-or-later
// Parses arbitrary bytes as a music device command. A command that is accepted must come out
// whole: a lower-case alias without blanks, and for open a file name without blanks.
#include "platform/MusicCommand.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool IsWord(std::string_view word)
{
    return !word.empty() && word.find_first_of(" \t") == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rotavex::MusicCommand command;
    if (rotavex::ParseMusicCommand(text, command) != rotavex::MusicError::None) return 0;
    if (!IsWord(command.alias)) std::abort();
    for (char c : command.alias) {
        if (c >= 'A' && c <= 'Z') std::abort();
    }
    if (command.verb == rotavex::MusicVerb::Open && !IsWord(command.file)) std::abort();
    if (command.fromMs && command.verb != rotavex::MusicVerb::Play) std::abort();
    return 0;
}
