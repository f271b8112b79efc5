// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MidiFile.h"

#include <algorithm>

namespace rotavex {

namespace {

// Parses a Standard MIDI File held in memory into one time-ordered list of channel messages
// stamped in microseconds. ParseMidiFile checks the header, then ReadTrack walks the tracks one by
// one and appends their messages and tempo changes, at absolute ticks, to two shared lists. A
// tempo change in one track governs the others too, so times are worked out only after the last
// track is read, by passing the sorted messages through a TempoMap. Malformed data makes the whole
// parse fail; a partial song is not returned.
constexpr std::uint32_t DefaultTempoUsPerQuarter = 500000; // 120 beats per minute
constexpr double MaxSongSeconds = 6.0 * 3600.0;
// Four bytes of seven bits each hold at most 0x0FFFFFFF, so a decoded value cannot overflow 32
// bits.
constexpr int MaxVariableLengthBytes = 4;

// A message at its tick, before the tempo map turns ticks into time.
struct TickEvent {
    std::uint64_t tick;
    MidiEvent event;
};

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t usPerQuarter;
};

// A cursor over bytes it does not own. m_pos never passes the end, so Left() cannot wrap below
// zero. A read that fails part-way may already have moved the cursor and changed its output, so
// callers give up on the parse then.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : m_bytes(bytes) {}

    bool AtEnd() const { return m_pos >= m_bytes.size(); }
    std::size_t Left() const { return m_bytes.size() - m_pos; }

    bool Byte(std::uint8_t& value)
    {
        if (AtEnd()) return false;
        value = static_cast<std::uint8_t>(m_bytes[m_pos++]);
        return true;
    }
    bool Peek(std::uint8_t& value) const
    {
        if (AtEnd()) return false;
        value = static_cast<std::uint8_t>(m_bytes[m_pos]);
        return true;
    }
    bool BigEndian(int byteCount, std::uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < byteCount; ++i) {
            std::uint8_t b = 0;
            if (!Byte(b)) return false;
            value = (value << 8) | b;
        }
        return true;
    }
    // Seven bits a byte, highest first; a set top bit means another byte follows. 0x81 0x48 gives
    // (1 << 7) | 0x48 = 200. A fourth byte that still has its top bit set is an error.
    bool VariableLength(std::uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < MaxVariableLengthBytes; ++i) {
            std::uint8_t b = 0;
            if (!Byte(b)) return false;
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }
    bool Take(std::size_t count, std::string_view& part)
    {
        // Compared with what is left rather than by adding to m_pos, so a huge length from the
        // file cannot overflow the sum.
        if (count > Left()) return false;
        part = m_bytes.substr(m_pos, count);
        m_pos += count;
        return true;
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

// Data bytes of a channel message by its kind (the status byte's high nibble).
int DataByteCount(std::uint8_t status)
{
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte. ReadTrack refuses
    // system statuses before it asks.
    const std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

struct TrackResult {
    std::uint64_t endTick = 0;
};

bool ReadTrack(std::string_view body, std::vector<TickEvent>& events,
               std::vector<TempoChange>& tempos, TrackResult& result)
{
    ByteReader in(body);
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;
    while (!in.AtEnd()) {
        std::uint32_t delta = 0;
        if (!in.VariableLength(delta)) return false;
        // Deltas are relative to the event before. The sum is 64-bit because many 28-bit deltas
        // can exceed 32 bits.
        tick += delta;
        std::uint8_t first = 0;
        // Only peeked at, because under running status this byte is already the first data byte.
        // After 90 3C 40, the bytes 00 3E 40 mean delta 0 and another 0x90 message with data 3E
        // 40.
        if (!in.Peek(first)) return false;

        if (first == 0xFF) { // meta event
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            std::string_view data;
            in.Byte(first);
            if (!in.Byte(type) || !in.VariableLength(length) || !in.Take(length, data))
                return false;
            // Three bytes, highest first: 07 A1 20 is 500000. Other meta events need no handling,
            // since Take has already stepped over their data.
            if (type == 0x51 && length == 3) {
                const auto b = [&](std::size_t i) {
                    return std::uint32_t{static_cast<std::uint8_t>(data[i])};
                };
                const std::uint32_t usPerQuarter = (b(0) << 16) | (b(1) << 8) | b(2);
                if (usPerQuarter == 0) return false;
                tempos.push_back({tick, usPerQuarter});
            }
            if (type == 0x2F) break; // end of track: anything after it is ignored
            continue;
        }
        if (first == 0xF0 || first == 0xF7) { // system exclusive: skipped
            std::uint32_t length = 0;
            std::string_view data;
            in.Byte(first);
            if (!in.VariableLength(length) || !in.Take(length, data)) return false;
            // A message after system exclusive data must bring its own status byte. Meta events,
            // by contrast, leave the running status in force.
            runningStatus = 0;
            continue;
        }

        std::uint8_t status = runningStatus;
        if (first & 0x80) {
            in.Byte(status);
            if (status >= 0xF0) return false; // no system common or real-time bytes in files
            runningStatus = status;
        }
        // Zero can mark "none yet" because every stored status has its top bit set.
        if (status == 0) return false; // a data byte with no status before it
        MidiEvent event;
        event.status = status;
        if (!in.Byte(event.data1) || event.data1 > 0x7F) return false;
        if (DataByteCount(status) == 2 && (!in.Byte(event.data2) || event.data2 > 0x7F))
            return false;
        events.push_back({tick, event});
    }
    // Includes the delta before the end-of-track event, so silence after the last note counts
    // towards the song's length.
    result.endTick = tick;
    return true;
}

// Turns ticks into microseconds along the tempo map. Returns false for an overlong song.
class TempoMap {
public:
    TempoMap(std::vector<TempoChange> changes, std::uint32_t division)
        : m_changes(std::move(changes))
    {
        // Stable, so that of several changes on one tick the last one read takes effect.
        std::stable_sort(
            m_changes.begin(), m_changes.end(),
            [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        if (division & 0x8000) {
            // Time code: frames per second (a negative byte; 29 stands for 29.97) and ticks
            // per frame. The tempo map does not apply.
            const int fps = -static_cast<std::int8_t>(division >> 8);
            const double framesPerSecond = fps == 29 ? 29.97 : fps;
            // For division 0xE728 the high byte is -25 and the low byte 40: 1e6 / (25 * 40) = 1000
            // microseconds a tick. ValidDivision must have passed first, or this could divide by
            // zero.
            m_fixedUsPerTick = 1e6 / (framesPerSecond * (division & 0xFF));
        } else {
            m_ticksPerQuarter = division;
        }
    }

    // Ticks must be asked for in increasing order.
    double Microseconds(std::uint64_t tick)
    {
        if (m_fixedUsPerTick > 0) return static_cast<double>(tick) * m_fixedUsPerTick;
        while (m_next < m_changes.size() && m_changes[m_next].tick <= tick) {
            // Closes the stretch up to the change at the old tempo, before the new one is stored.
            // With 480 ticks a quarter and a change from 500000 to 250000 at tick 480, tick 960
            // lies at 500000 + 250000 = 750000.
            m_baseUs += UsPerTick() * static_cast<double>(m_changes[m_next].tick - m_baseTick);
            m_baseTick = m_changes[m_next].tick;
            m_usPerQuarter = m_changes[m_next].usPerQuarter;
            ++m_next;
        }
        return m_baseUs + UsPerTick() * static_cast<double>(tick - m_baseTick);
    }

private:
    double UsPerTick() const { return static_cast<double>(m_usPerQuarter) / m_ticksPerQuarter; }

    std::vector<TempoChange> m_changes;
    double m_fixedUsPerTick = 0;
    std::uint32_t m_ticksPerQuarter = 1;
    // The next change to apply. It only moves forward, and a tick before m_baseTick would wrap the
    // unsigned subtraction, hence the increasing order.
    std::size_t m_next = 0;
    std::uint64_t m_baseTick = 0;
    double m_baseUs = 0;
    std::uint32_t m_usPerQuarter = DefaultTempoUsPerQuarter;
};

bool ValidDivision(std::uint32_t division)
{
    if (division & 0x8000) {
        const int fps = -static_cast<std::int8_t>(division >> 8);
        return (fps == 24 || fps == 25 || fps == 29 || fps == 30) && (division & 0xFF) != 0;
    }
    return division != 0;
}

} // namespace

std::optional<MidiSong> ParseMidiFile(std::string_view bytes)
{
    ByteReader in(bytes);
    std::string_view id;
    std::uint32_t headerLength = 0;
    std::uint32_t format = 0;
    std::uint32_t trackCount = 0;
    std::uint32_t division = 0;
    if (!in.Take(4, id) || id != "MThd" || !in.BigEndian(4, headerLength) || headerLength < 6 ||
        !in.BigEndian(2, format) || !in.BigEndian(2, trackCount) || !in.BigEndian(2, division))
        return std::nullopt;
    std::string_view rest;
    // A header may be longer than the six bytes read here; the rest is skipped. The check above
    // keeps the subtraction from wrapping.
    if (!in.Take(headerLength - 6, rest)) return std::nullopt;
    // Format 2 is refused: its tracks are separate sequences, not parts of one song.
    if (format > 1 || trackCount == 0 || (format == 0 && trackCount != 1) ||
        !ValidDivision(division))
        return std::nullopt;

    std::vector<TickEvent> events;
    std::vector<TempoChange> tempos;
    std::uint64_t endTick = 0;
    std::uint32_t tracksRead = 0;
    // Only MTrk chunks count towards trackCount. Data that runs out before the announced number
    // fails in Take; anything after the last track is not looked at.
    while (tracksRead < trackCount) {
        std::uint32_t length = 0;
        std::string_view body;
        if (!in.Take(4, id) || !in.BigEndian(4, length) || !in.Take(length, body))
            return std::nullopt;
        if (id != "MTrk") continue; // unknown chunks are skipped, as the format asks
        TrackResult track;
        if (!ReadTrack(body, events, tempos, track)) return std::nullopt;
        endTick = std::max(endTick, track.endTick);
        ++tracksRead;
    }

    // Stable, so messages on the same tick keep their order within a track, and earlier tracks
    // come first. Otherwise a note's end and its next start on one tick could swap.
    std::stable_sort(events.begin(), events.end(),
                     [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });
    TempoMap tempoMap(std::move(tempos), division);
    MidiSong song;
    song.events.reserve(events.size());
    constexpr double maxUs = MaxSongSeconds * 1e6;
    for (const TickEvent& e : events) {
        const double timeUs = tempoMap.Microseconds(e.tick);
        // Checked while still a double, so the conversion below stays in range; the negated form
        // refuses a NaN as well.
        if (!(timeUs <= maxUs)) return std::nullopt;
        MidiEvent event = e.event;
        event.timeUs = static_cast<std::int64_t>(timeUs);
        // One bit for each channel used: status 0x93 sets bit 3.
        song.channelMask |= static_cast<std::uint16_t>(1u << (event.status & 0x0F));
        song.events.push_back(event);
    }
    // Every event lies at or before the end of its track, so endTick bounds them all.
    const double lengthUs = tempoMap.Microseconds(endTick);
    if (!(lengthUs <= maxUs)) return std::nullopt;
    song.lengthUs = static_cast<std::int64_t>(lengthUs);
    return song;
}

} // namespace rotavex
