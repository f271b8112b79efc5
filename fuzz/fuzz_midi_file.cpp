// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary bytes as a Standard MIDI File. A song that is accepted must be one the
// sequencer can play: events in time order, none after the end, channel messages only.
#include "platform/MidiFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto song =
        rotavex::ParseMidiFile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!song) return 0;
    std::int64_t previous = 0;
    for (const rotavex::MidiEvent& e : song->events) {
        if (e.timeUs < previous || e.timeUs > song->lengthUs) std::abort();
        if (e.status < 0x80 || e.status >= 0xF0 || e.data1 > 0x7F || e.data2 > 0x7F) std::abort();
        if (!(song->channelMask & (1u << (e.status & 0x0F)))) std::abort();
        previous = e.timeUs;
    }
    return 0;
}
