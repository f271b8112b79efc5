// SPDX-License-Identifier: GPL-3.0-or-later
// The command texts of the music device, taken apart into what they ask for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rotavex {

// The codes SendString returns; 0 is success. Our own numbering.
enum class MusicError : std::uint32_t {
    None = 0,
    UnrecognizedCommand = 1, // empty text or an unknown verb
    MissingArgument = 2,     // a word the command needs is absent
    UnknownKeyword = 3,      // an extra or unknown word, or a keyword given twice
    BadNumber = 4,           // a position that is not a whole number of milliseconds
    UnsupportedType = 5,     // a device type other than "sequencer"
    AliasInUse = 6,
    AliasNotOpen = 7,
    FileNotFound = 8,
    InvalidFile = 9, // not a Standard MIDI File we can play
    OutOfRange = 10, // a position beyond the end of the music
};

enum class MusicVerb { Open, Play, Stop, Close, Status };

// What a status query asks for: the mode word, or a position or length in milliseconds.
enum class StatusItem { Mode, Position, Length };

struct MusicCommand {
    MusicVerb verb = MusicVerb::Open;
    // Lower-cased: aliases, like every keyword, ignore letter case.
    std::string alias;
    // open: the file name exactly as written, resolved later against the current directory.
    std::string file;
    // play: where to start, in milliseconds; without it play goes on from the current position.
    std::optional<std::uint32_t> fromMs;
    // status: what is asked for.
    StatusItem item = StatusItem::Mode;
};

// Parses one command:
//   open <file> type sequencer alias <alias>   (the two keyword pairs in either order)
//   play <alias> [from <ms>] | stop <alias> | close <alias> | status <alias> mode|position|length
// Blanks (spaces and tabs) separate words and may lead or trail. On success fills command and
// returns MusicError::None; otherwise command is left unspecified.
MusicError ParseMusicCommand(std::string_view text, MusicCommand& command);

} // namespace rotavex
