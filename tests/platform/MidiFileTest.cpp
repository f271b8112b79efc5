// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MidiFile.h"

#include "platform/AudioFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace rotavex {
namespace {

using namespace std::string_literals;

// Builds the header chunk: a length of 6, then three 16-bit numbers, high byte first. A division
// of 100 becomes 00 64. The s suffix keeps the zero bytes in the literal. Nothing is checked, so
// that tests can also build headers that must be refused.
std::string Header(int format, int tracks, int division)
{
    std::string h = "MThd\0\0\0\6"s;
    for (int v : {format, tracks, division}) {
        h.push_back(static_cast<char>((v >> 8) & 0xFF));
        h.push_back(static_cast<char>(v & 0xFF));
    }
    return h;
}

// Puts the length of the body before it as four bytes, high byte first, so the chunk always fits
// its contents; a test that needs a wrong length has to write the chunk by hand.
std::string Track(const std::string& body)
{
    const auto n = static_cast<std::uint32_t>(body.size());
    return "MTrk"s + static_cast<char>(n >> 24) + static_cast<char>((n >> 16) & 0xFF) +
           static_cast<char>((n >> 8) & 0xFF) + static_cast<char>(n & 0xFF) + body;
}

// The tempo changes stand in one track and the notes in the other, so the times come out right
// only if the tempo map applies to the whole song.
TEST(MidiFileReader, FollowsTheTempoMapAcrossTracks)
{
    // 100 ticks a quarter. Track 0: 120 bpm, then at tick 100 a tempo of 1 s a quarter.
    const std::string tempoTrack =
        "\x00\xFF\x51\x03\x07\xA1\x20"s + "\x64\xFF\x51\x03\x0F\x42\x40"s + "\x00\xFF\x2F\x00"s;
    // Track 1: a note at tick 50 held with running status to tick 150; the track ends at 200.
    const std::string noteTrack = "\x32\x91\x3C\x64"s + "\x64\x3C\x00"s + "\x32\xFF\x2F\x00"s;
    const auto song = ParseMidiFile(Header(1, 2, 100) + Track(tempoTrack) + Track(noteTrack));
    ASSERT_TRUE(song);
    ASSERT_EQ(song->events.size(), 2u);
    EXPECT_EQ(song->events[0].timeUs, 250'000);   // tick 50 at 5 ms a tick
    EXPECT_EQ(song->events[1].timeUs, 1'000'000); // 100 ticks at 5 ms, 50 at 10 ms
    // The second message has no status byte of its own and takes 0x91 from the one before. Its
    // zero velocity, which means note off, is kept as written.
    EXPECT_EQ(song->events[1].status, 0x91);
    EXPECT_EQ(song->events[1].data2, 0);
    // 100 ticks at 5 ms and 100 at 10 ms make 1.5 s, so the length goes past the last note, which
    // ends at 1 s.
    EXPECT_EQ(song->lengthUs, 1'500'000); // the end of track 1 at tick 200
    // The low four bits of the status give the channel: 0x91 is channel 1, so bit 1 is set.
    EXPECT_EQ(song->channelMask, 1u << 1);
}

TEST(MidiFileReader, KeepsTrackOrderForSimultaneousEventsAndSkipsUnknownChunks)
{
    const std::string programTrack = "\x00\xC0\x05\x00\xFF\x2F\x00"s;
    const std::string noteTrack = "\x00\x90\x40\x50\x00\xFF\x2F\x00"s;
    const std::string unknownChunk = "XTRA\0\0\0\2ab"s;
    // Both events fall on tick 0, so only the track order puts the program change before the note
    // it is meant for. The header's count of 2 leaves out the unknown chunk between the tracks.
    const auto song =
        ParseMidiFile(Header(1, 2, 96) + Track(programTrack) + unknownChunk + Track(noteTrack));
    ASSERT_TRUE(song);
    ASSERT_EQ(song->events.size(), 2u);
    EXPECT_EQ(song->events[0].status, 0xC0);
    EXPECT_EQ(song->events[0].data1, 5);
    EXPECT_EQ(song->events[1].status, 0x90);
}

TEST(MidiFileReader, ReadsTimeCodeDivisionAndTheTestFixture)
{
    // 25 frames a second, 40 ticks a frame: one tick is 1 ms.
    const auto timeCode = ParseMidiFile(Header(0, 1, 0xE728) + Track("\x81\x70\xFF\x2F\x00"s));
    ASSERT_TRUE(timeCode);
    EXPECT_EQ(timeCode->lengthUs, 240'000);

    const auto fixture = ParseMidiFile(testing::MakeMidiFile({{60, 100, 300}}, 500));
    ASSERT_TRUE(fixture);
    EXPECT_EQ(fixture->lengthUs, 500'000);
    ASSERT_EQ(fixture->events.size(), 3u); // program, note on, note off
    // The note starts at 100 ms and lasts 300.
    EXPECT_EQ(fixture->events[2].timeUs, 400'000);
}

TEST(MidiFileReader, RefusesWhatIsNotAPlayableFile)
{
    const std::string end = "\x00\xFF\x2F\x00"s;
    // Where a case is about a track event, the header and chunk lengths around it are right, so
    // that the refusal comes from the event itself. In "overlong delta" the fourth byte still has
    // its continuation bit set, though a delta may have four bytes at most.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not a header", "RIFF\0\0\0\6\0\0\0\1\0\x60"s + Track(end)},
        {"short header", "MThd\0\0\0\4\0\0\0\1"s},
        {"header past the end", "MThd\0\0\0\x20\0\0\0\1\0\x60"s},
        {"format 2", Header(2, 1, 96) + Track(end)},
        {"format 0 with two tracks", Header(0, 2, 96) + Track(end) + Track(end)},
        {"no tracks", Header(1, 0, 96)},
        {"zero division", Header(0, 1, 0) + Track(end)},
        {"odd time code", Header(0, 1, 0xF028) + Track(end)},
        {"missing track", Header(1, 2, 96) + Track(end)},
        {"chunk past the end", Header(0, 1, 96) + "MTrk\0\0\0\x10\0\xFF\x2F\0"s},
        {"data byte first", Header(0, 1, 96) + Track("\x00\x40\x40"s + end)},
        {"data byte out of range", Header(0, 1, 96) + Track("\x00\x90\x40\x80"s + end)},
        {"cut message", Header(0, 1, 96) + Track("\x00\x90\x40"s)},
        {"overlong delta", Header(0, 1, 96) + Track("\xFF\xFF\xFF\xFF\x00\x90\x40\x40"s)},
        {"meta past the track", Header(0, 1, 96) + Track("\x00\xFF\x01\x10xx"s)},
        {"zero tempo", Header(0, 1, 96) + Track("\x00\xFF\x51\x03\0\0\0"s + end)},
        {"system byte", Header(0, 1, 96) + Track("\x00\xF8"s + end)},
        // 2^28 ticks at 1 tick a quarter of 16.7 s: far beyond six hours.
        {"endless",
         Header(0, 1, 1) + Track("\x00\xFF\x51\x03\xFF\xFF\xFF\xFF\xFF\xFF\x7F\xFF\x2F\x00"s)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Bad input gives an empty result, not an exception or part of a song.
        EXPECT_FALSE(ParseMidiFile(bytes));
    }
}

} // namespace
} // namespace rotavex
