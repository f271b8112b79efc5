// SPDX-License-Identifier: GPL-3.0-or-later
// Standard MIDI Files, read into one time-ordered list of channel messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace rotavex {

// Bigger files are refused before they are read: no music of ours comes near this.
inline constexpr std::size_t MaxMidiFileBytes = std::size_t{16} * 1024 * 1024;

// One channel message (note, controller, program, pressure or pitch bend). data2 is 0 for the
// messages that have only one data byte.
struct MidiEvent {
    std::int64_t timeUs = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

struct MidiSong {
    // Ordered by time; events at the same time keep the order of their tracks.
    std::vector<MidiEvent> events;
    // Up to the last end of track, so that a tune ending in a rest loops on the beat.
    std::int64_t lengthUs = 0;
    // Bit n set: channel n (0-based) carries a message.
    std::uint16_t channelMask = 0;
};

// Reads a format 0 or 1 file with its tempo map. Returns nothing for bytes that are not such a
// file (wrong header, a chunk running past the end, a malformed event), and for a song longer
// than six hours, which no real tune is.
std::optional<MidiSong> ParseMidiFile(std::string_view bytes);

} // namespace rotavex
