// SPDX-License-Identifier: GPL-3.0-or-later
// The exact command texts the music device receives and the effect calls.
#include "game/SoundOperations.h"
#include "fakes/Fakes.h"

#include <gtest/gtest.h>

namespace rotavex {
namespace {

using testing::RecordingEffects;
using testing::RecordingMusicDevice;
using Texts = std::vector<std::string>;

struct SoundFixture : ::testing::Test {
    RecordingMusicDevice Music;
    RecordingEffects Effects;
    std::string AppDir = "/opt/rotavex/";
    SoundOperations Sound{Music, Effects, AppDir};
};

TEST_F(SoundFixture, OperationsSendTheirExactTexts)
{
    Sound.OpenMusic("Bgm1.mid");
    Sound.StopMusic();
    Sound.CloseMusic();
    Sound.PlayMusicFromStart();
    Sound.ResumeMusic();
    EXPECT_EQ(Music.Commands,
              (Texts{"open Bgm1.mid type sequencer alias midifile", "stop midifile ",
                     "close midifile", "play midifile from 0", "play midifile"}));
}

TEST_F(SoundFixture, SwitchAndJingleReplaceTheOpenMusic)
{
    Sound.SwitchMusic("Bgm3.mid");
    Sound.PlayJingle("Gameover.mid");
    EXPECT_EQ(
        Music.Commands,
        (Texts{"stop midifile ", "close midifile", "open Bgm3.mid type sequencer alias midifile",
               "stop midifile ", "close midifile",
               "open Gameover.mid type sequencer alias midifile", "play midifile from 0"}));
}

TEST_F(SoundFixture, LoopingRestartsOnlyStoppedMusic)
{
    struct Case {
        std::string Reply;
        bool Restarts;
    };
    const Case cases[] = {{"stopped", true},  {"STOPPED", true}, {"Stopped", true},
                          {"playing", false}, {"paused", false}, {"not ready", false},
                          {"", false} /* the query fails and writes nothing */};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reply);
        Music.Commands.clear();
        Music.ModeReply = c.Reply;
        Sound.KeepMusicLooping();
        Texts expected{"status midifile mode"};
        if (c.Restarts) expected.push_back("play midifile from 0");
        EXPECT_EQ(Music.Commands, expected);
    }
}

TEST_F(SoundFixture, EffectsPlayFromTheProgramDirectoryWithoutWaiting)
{
    Sound.PlayEffect("Start.WAV");
    AppDir = "/elsewhere/"; // read at each call
    Sound.PlayEffect("Clear.WAV");
    EXPECT_EQ(Effects.Paths, (Texts{"/opt/rotavex/Start.WAV", "/elsewhere/Clear.WAV"}));
    EXPECT_EQ(Effects.Flags, (std::vector<std::uint32_t>{SndAsync, SndAsync}));
    EXPECT_TRUE(Music.Commands.empty());
}

TEST(StageMusicFile, NamesTheNumberInDecimal)
{
    EXPECT_EQ(StageMusicFile(3), "Bgm3.mid");
    EXPECT_EQ(StageMusicFile(0), "Bgm0.mid");
    EXPECT_EQ(StageMusicFile(-2), "Bgm-2.mid");
}

} // namespace
} // namespace rotavex
