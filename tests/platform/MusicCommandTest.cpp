// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MusicCommand.h"

#include <gtest/gtest.h>

namespace rotavex {
namespace {

// Checks the parser that turns one line of music command text into a verb, an alias and the
// arguments that go with them. Two tables drive it: texts that must parse, each with the fields it
// should give, and texts that must fail, each with its exact error. A last test feeds it a word
// with a NUL inside.
struct Accepted {
    const char* text;
    MusicVerb verb;
    const char* alias;
    const char* file;
    // Empty when the text has no "from", which differs from starting at 0: "play midifile" gives
    // nothing, "play midifile from 0" gives 0.
    std::optional<std::uint32_t> fromMs;
    // Rows that are not a status command expect Mode, which pins what the field holds when no item
    // was named.
    StatusItem item;
};

TEST(MusicCommandParser, AcceptsTheGameCommandsAndTheirVariants)
{
    // Keywords match in any case and the alias comes out in lower case, while the file name keeps
    // its spelling. Type and alias may come in either order.
    const Accepted cases[] = {
        {"open Bgm1.mid type sequencer alias midifile",
         MusicVerb::Open,
         "midifile",
         "Bgm1.mid",
         {},
         StatusItem::Mode},
        {"open Bgm-2.mid alias MidiFile type SEQUENCER",
         MusicVerb::Open,
         "midifile",
         "Bgm-2.mid",
         {},
         StatusItem::Mode},
        {"  open\tDir/Tune.MID  type sequencer alias a ",
         MusicVerb::Open,
         "a",
         "Dir/Tune.MID",
         {},
         StatusItem::Mode},
        {"play midifile", MusicVerb::Play, "midifile", "", {}, StatusItem::Mode},
        {"play midifile from 0", MusicVerb::Play, "midifile", "", 0u, StatusItem::Mode},
        {"PLAY midifile FROM 4294967295", MusicVerb::Play, "midifile", "", 4294967295u,
         StatusItem::Mode},
        {"stop midifile ", MusicVerb::Stop, "midifile", "", {}, StatusItem::Mode},
        {"close midifile", MusicVerb::Close, "midifile", "", {}, StatusItem::Mode},
        {"status midifile mode", MusicVerb::Status, "midifile", "", {}, StatusItem::Mode},
        {"Status MIDIFILE Position", MusicVerb::Status, "midifile", "", {}, StatusItem::Position},
        {"status midifile length", MusicVerb::Status, "midifile", "", {}, StatusItem::Length},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh command for each text, so no field can pass on what an earlier row left in it.
        MusicCommand command;
        ASSERT_EQ(ParseMusicCommand(c.text, command), MusicError::None);
        EXPECT_EQ(command.verb, c.verb);
        EXPECT_EQ(command.alias, c.alias);
        EXPECT_EQ(command.file, c.file);
        EXPECT_EQ(command.fromMs, c.fromMs);
        EXPECT_EQ(command.item, c.item);
    }
}

TEST(MusicCommandParser, RefusesMalformedTextsWithTheirReason)
{
    // The error tells how the text fails: open without a type lacks an argument, waveaudio is an
    // unsupported type, a second alias is an unknown keyword. 4294967296 is one more than 32 bits
    // hold; the accepted table has 4294967295.
    const std::pair<const char*, MusicError> cases[] = {
        {"", MusicError::UnrecognizedCommand},
        {" \t ", MusicError::UnrecognizedCommand},
        {"pause midifile", MusicError::UnrecognizedCommand},
        {"playmidifile", MusicError::UnrecognizedCommand},
        {"open", MusicError::MissingArgument},
        {"open Bgm1.mid", MusicError::MissingArgument},
        {"open Bgm1.mid type sequencer", MusicError::MissingArgument},
        {"open Bgm1.mid alias midifile", MusicError::MissingArgument},
        {"open Bgm1.mid type sequencer alias", MusicError::MissingArgument},
        {"open Bgm1.mid type waveaudio alias midifile", MusicError::UnsupportedType},
        {"open Bgm1.mid type sequencer alias a alias b", MusicError::UnknownKeyword},
        {"open Bgm1.mid type sequencer alias a wait", MusicError::UnknownKeyword},
        {"play", MusicError::MissingArgument},
        {"play midifile to 10", MusicError::UnknownKeyword},
        {"play midifile from", MusicError::MissingArgument},
        {"play midifile from -1", MusicError::BadNumber},
        {"play midifile from 12ms", MusicError::BadNumber},
        {"play midifile from 4294967296", MusicError::BadNumber},
        {"play midifile from 0 wait", MusicError::UnknownKeyword},
        {"stop", MusicError::MissingArgument},
        {"stop midifile now", MusicError::UnknownKeyword},
        {"close midifile all", MusicError::UnknownKeyword},
        {"status midifile", MusicError::MissingArgument},
        {"status midifile volume", MusicError::UnknownKeyword},
        {"status midifile mode mode", MusicError::UnknownKeyword},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        MusicCommand command;
        EXPECT_EQ(ParseMusicCommand(text, command), error);
    }
}

TEST(MusicCommandParser, TreatsEmbeddedNulAsPartOfAWord)
{
    MusicCommand command;
    // The length is given because a plain literal would end at the NUL: "stop midi" is 9 bytes,
    // the NUL 1 and "file" 4, so 14.
    const std::string text("stop midi\0file", 14);
    ASSERT_EQ(ParseMusicCommand(text, command), MusicError::None);
    EXPECT_EQ(command.alias, std::string("midi\0file", 9));
}

} // namespace
} // namespace rotavex
