// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MusicCommand.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <memory_resource>
#include <span>
#include <vector>

namespace rotavex {

namespace {

// Turns one music command text into a MusicCommand. ParseMusicCommand splits the text at blanks,
// chooses the verb from the first word and passes the word list on to the helper for that verb, if
// it has one. The words are views into the caller's text; only the alias and the file name are
// copied out as strings. Parsing stops at the first problem found and returns its code, so fields
// filled before that point stay filled.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

void SplitWords(std::string_view text, std::pmr::vector<std::string_view>& words)
{
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        // Trailing blanks leave start at the end of the text, and this test then keeps an empty
        // word out: "stop midifile " gives two words, not three.
        if (i > start) words.push_back(text.substr(start, i - start));
    }
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view word)
{
    std::string lowered(word);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), LowerAscii);
    return lowered;
}

// Only word is lowered, so keyword must be given in lower case. The sizes are compared first
// because std::equal takes its length from word alone and could read past a shorter keyword.
bool Is(std::string_view word, std::string_view keyword)
{
    return word.size() == keyword.size() &&
           std::equal(word.begin(), word.end(), keyword.begin(),
                      [](char a, char b) { return LowerAscii(a) == b; });
}

MusicError ParseOpen(std::span<const std::string_view> words, MusicCommand& command)
{
    if (words.size() < 2) return MusicError::MissingArgument;
    command.file = std::string(words[1]);
    bool haveType = false;
    bool haveAlias = false;
    for (std::size_t i = 2; i < words.size(); i += 2) {
        const bool isType = Is(words[i], "type");
        const bool isAlias = Is(words[i], "alias");
        // Checked before the value is looked for, so an unknown last word gives UnknownKeyword
        // rather than MissingArgument.
        if ((!isType && !isAlias) || (isType && haveType) || (isAlias && haveAlias))
            return MusicError::UnknownKeyword;
        if (i + 1 >= words.size()) return MusicError::MissingArgument;
        if (isType) {
            if (!Is(words[i + 1], "sequencer")) return MusicError::UnsupportedType;
            haveType = true;
        } else {
            command.alias = Lowered(words[i + 1]);
            haveAlias = true;
        }
    }
    // Every later command names the alias, and only sequencer files are played.
    return (haveType && haveAlias) ? MusicError::None : MusicError::MissingArgument;
}

// Expects the verb and alias to be present, which ParseMusicCommand checks; a third word must be
// "from".
MusicError ParsePlay(std::span<const std::string_view> words, MusicCommand& command)
{
    if (words.size() == 2) return MusicError::None;
    if (!Is(words[2], "from")) return MusicError::UnknownKeyword;
    if (words.size() < 4) return MusicError::MissingArgument;
    if (words.size() > 4) return MusicError::UnknownKeyword;
    const std::string_view number = words[3];
    std::uint32_t ms = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), ms);
    // from_chars stops at the first non-digit and takes no sign for an unsigned type, so "12x"
    // fails on end and "-5" on error. A number above 4294967295 also fails on error.
    if (error != std::errc() || end != number.data() + number.size()) return MusicError::BadNumber;
    command.fromMs = ms;
    return MusicError::None;
}

MusicError ParseStatus(std::span<const std::string_view> words, MusicCommand& command)
{
    if (words.size() < 3) return MusicError::MissingArgument;
    if (words.size() > 3) return MusicError::UnknownKeyword;
    if (Is(words[2], "mode"))
        command.item = StatusItem::Mode;
    else if (Is(words[2], "position"))
        command.item = StatusItem::Position;
    else if (Is(words[2], "length"))
        command.item = StatusItem::Length;
    else
        return MusicError::UnknownKeyword;
    return MusicError::None;
}

} // namespace

MusicError ParseMusicCommand(std::string_view text, MusicCommand& command)
{
    // The words are kept on the stack: the game asks the music's status every frame. A
    // command of more than 16 words takes its room from the heap.
    std::array<std::byte, 32 * sizeof(std::string_view)> room;
    // A growing vector leaves its outgrown buffers behind in the arena. With doubling, 16 words
    // use 1 + 2 + 4 + 8 + 16 = 31 views of the 32 in room.
    std::pmr::monotonic_buffer_resource arena(room.data(), room.size());
    std::pmr::vector<std::string_view> words(&arena);
    SplitWords(text, words);
    if (words.empty()) return MusicError::UnrecognizedCommand;
    // Clears what an earlier command left in a reused object, such as an old fromMs.
    command = MusicCommand{};

    // Handled apart from the other verbs because its second word is the file, not the alias.
    if (Is(words[0], "open")) {
        command.verb = MusicVerb::Open;
        return ParseOpen(words, command);
    }
    if (Is(words[0], "play"))
        command.verb = MusicVerb::Play;
    else if (Is(words[0], "stop"))
        command.verb = MusicVerb::Stop;
    else if (Is(words[0], "close"))
        command.verb = MusicVerb::Close;
    else if (Is(words[0], "status"))
        command.verb = MusicVerb::Status;
    else
        return MusicError::UnrecognizedCommand;

    if (words.size() < 2) return MusicError::MissingArgument;
    command.alias = Lowered(words[1]);
    switch (command.verb) {
    case MusicVerb::Play: return ParsePlay(words, command);
    case MusicVerb::Status: return ParseStatus(words, command);
    default: return words.size() == 2 ? MusicError::None : MusicError::UnknownKeyword;
    }
}

} // namespace rotavex
