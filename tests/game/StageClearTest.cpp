// SPDX-License-Identifier: GPL-3.0-or-later
// StageClear and AllStagesClear: messages, the high score in the set file, the stopped game and
// the next stage.
#include "game/GameEnd.h"

#include "fakes/Fakes.h"
#include "fakes/StageSets.h"
#include "game/StageLoading.h"
#include "stages/StageSetFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace rotavex {
namespace {

using testing::MapText;
using testing::Stage;
using testing::StageKeys;

// Ends stages against fakes: a stage set is written to a temporary directory, a stage is loaded
// and put into the state of a running game, then StageClear or GameOver is called and what it
// leaves behind is checked. PlayStage does that setup and empties the recorded messages, music
// commands and effect paths last, so the lists a test compares hold what the ending itself caused,
// in order. The high score appears in two places that are checked separately, the text on the
// panel and the value in the set file.
const std::string Congratulations = "Congratulations!";
const std::string GotHighScore = "You Got HighScore!!!";
const std::string AllClear = "All Stage Clear!";

// The commands recorded when another tune is loaded: the old one is stopped and closed first,
// since the new one is opened under the same alias. Nothing here starts playback. The comparison
// is exact, so the space at the end of the first command counts.
std::vector<std::string> SwitchTo(const std::string& file)
{
    return {"stop midifile ", "close midifile", "open " + file + " type sequencer alias midifile"};
}

// Chains command lists in the order given; an empty part adds nothing, which lets a test pass an
// empty list for music that is switched off.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A set of three stages with music 1, 2 and 3, each with its start cell in a different place.
class StageClearTest : public ::testing::Test {
protected:
    // Stages 1 and 2 both store a high score of 50 and stage 3 stores none. The start cells lie on
    // the diagonal, so the pivot tells which map was drawn: with 10-pixel cells, index 2 has its
    // centre at 2 * 10 + 5 = 25, and x has 104 added.
    StageClearTest()
    {
        f.WriteFile("map1.txt", MapText(LargeBlockSize, {{1, 1, '8'}}));
        f.WriteFile("map2.txt", MapText(LargeBlockSize, {{2, 2, '8'}}));
        f.WriteFile("map3.txt", MapText(LargeBlockSize, {{3, 3, '8'}}));
        WriteSet({Stage({{"FileName", "map1.txt"}, {"BGM", "1"}, {"HighScore", "50"}}),
                  Stage({{"FileName", "map2.txt"}, {"BGM", "2"}, {"HighScore", "50"}}),
                  Stage({{"FileName", "map3.txt"}, {"BGM", "3"}})});
    }

    // Replaces set.sts and makes g use it. The count is passed on its own and not taken from the
    // list, so a test can promise more stages than the file has sections.
    void WriteSet(const std::vector<StageKeys>& stages, std::int32_t count = 3)
    {
        m_setText = testing::StageSetText(stages);
        m_setPath = f.WriteFile("set.sts", m_setText);
        testing::UseStageSet(g, m_setPath, count);
    }

    // Stage n loaded and a game on it running with the given score, as the frame loop sees it
    // when the tip reaches the goal.
    void PlayStage(std::int32_t n, const std::string& score)
    {
        // Loading comes first because it resets the score and the pivot and sends music commands;
        // the values below would be lost if they were set before it. ASSERT_TRUE returns on
        // failure, so this helper has to stay void.
        ASSERT_TRUE(LoadStage(g, n));
        g.Ui.Menus.mnuStart.Enabled = false;
        g.Ui.Menus.mnuPause.Enabled = true;
        g.Ui.Menus.mnuGameOver.Enabled = true;
        // The options are locked as in a running game, so that a test can see the ending unlock
        // them.
        for (MenuEntry* option : {&g.Ui.Menus.mnuKeyboard, &g.Ui.Menus.mnuMouse, &g.Ui.Menus.mnuBGM,
                                  &g.Ui.Menus.mnuSound, &g.Ui.Menus.mnuDif, &g.Ui.Menus.mnuFPS}) {
            option->Enabled = false;
        }
        g.Ui.LinesVisible = true;
        g.Ui.RemnantTime.ForeColor = TimeItemColour;
        g.Play.StopLoop = false;
        // A pivot away from the start cells of all three maps, so a later match with a start cell
        // shows that the stage was drawn again.
        g.Play.PivotX = 300;
        g.Play.PivotY = 200;
        g.Ui.Score.Text = score;
        // Cleared last, to drop what LoadStage recorded. It also lets a test call PlayStage
        // repeatedly in a loop and compare whole lists each time.
        f.Messages.Texts.clear();
        f.Music.Commands.clear();
        f.Effects.Paths.clear();
    }

    // Reads the file through the fake profile store and not the panel, so it shows what was really
    // written.
    std::string StoredHighScore(std::int32_t n)
    {
        return GetINI(f.Profiles, m_setPath, "Stage" + std::to_string(n), "HighScore");
    }

    testing::GameFixture f;
    // Refers into f and therefore has to be declared after it, as members are initialised in the
    // order of declaration.
    Game& g = f.G;
    std::string m_setPath;
    // The set exactly as written, kept as the basis for comparing the whole file after a clear.
    std::string m_setText;
};

TEST_F(StageClearTest, BeatenHighScoreIsWrittenToTheClearedStageKeepingTheRestOfTheFile)
{
    PlayStage(2, "120");
    StageClear(g);

    EXPECT_EQ(f.Messages.Texts, (std::vector<std::string>{Congratulations, GotHighScore}));
    std::string expected = m_setText;
    const std::string stage2 = "[Stage2]";
    // Stage 1 has the same line HighScore=50, so the search starts at the section header of stage
    // 2; from the top of the file it would find the wrong one.
    const std::size_t at = expected.find("HighScore=50", expected.find(stage2));
    expected.replace(at, std::string("HighScore=50").size(), "HighScore=120");
    EXPECT_EQ(f.Dir.Read("set.sts"), expected);
}

TEST_F(StageClearTest, OnlyAGreaterScoreIsANewHighScore)
{
    struct Case {
        std::optional<std::string> Stored;
        std::string Score;
        bool Beaten;
    };
    // The scores are compared as numbers, not as text: "99" sorts after "123" as text but is no
    // high score against it, 101 beats "1e2" because that is 100, and "100.0" only equals "100". A
    // missing entry counts as 0, so 5 beats it and 0 does not.
    const Case cases[] = {
        {"123", "99", false}, {"99", "123", true},       {"123", "123", false},
        {"0", "1", true},     {std::nullopt, "5", true}, {std::nullopt, "0", false},
        {"1e2", "101", true}, {"100", "100.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored.value_or("(none)") + " vs " + c.Score);
        // Two sections are enough here, because clearing stage 1 moves on to stage 2 and never
        // asks for a third.
        WriteSet({Stage({{"FileName", "map1.txt"}, {"HighScore", c.Stored}}),
                  Stage({{"FileName", "map2.txt"}})});
        PlayStage(1, c.Score);
        StageClear(g);
        const std::vector<std::string> expected =
            c.Beaten ? std::vector<std::string>{Congratulations, GotHighScore}
                     : std::vector<std::string>{Congratulations};
        EXPECT_EQ(f.Messages.Texts, expected);
        // A beaten score is stored with the text of the panel; otherwise the old text stays, and a
        // missing entry still reads as empty.
        EXPECT_EQ(StoredHighScore(1), c.Beaten ? c.Score : c.Stored.value_or(""));
    }
}

TEST_F(StageClearTest, ClearedGameStopsAndTheNextStageIsLoaded)
{
    PlayStage(1, "10");
    StageClear(g);

    EXPECT_FALSE(g.Ui.tmrMainArmed);
    EXPECT_TRUE(g.Play.StopLoop);
    EXPECT_EQ(g.Ui.RemnantTime.ForeColor, TimeResetColour);
    const MenuState& menus = g.Ui.Menus;
    EXPECT_TRUE(menus.mnuStart.Enabled);
    EXPECT_FALSE(menus.mnuPause.Enabled);
    EXPECT_FALSE(menus.mnuGameOver.Enabled);
    for (const MenuEntry* option : {&menus.mnuKeyboard, &menus.mnuMouse, &menus.mnuBGM,
                                    &menus.mnuSound, &menus.mnuDif, &menus.mnuFPS}) {
        EXPECT_TRUE(option->Enabled);
    }
    EXPECT_FALSE(g.Ui.LinesVisible);
    // From here on the panel belongs to stage 2: its number, a fresh score of 0, its own high
    // score, and the pivot on its start cell in place of 300 and 200.
    EXPECT_EQ(g.Ui.Stage.Text, "2");
    EXPECT_EQ(g.Ui.Score.Text, "0");
    EXPECT_EQ(g.Ui.HighScore.Text, "50");
    EXPECT_EQ(std::pair(g.Play.PivotX, g.Play.PivotY), std::pair(104 + 25, 25));
}

TEST_F(StageClearTest, EffectAndMusicFollowTheirOptions)
{
    for (const bool musicOn : {true, false}) {
        for (const bool effectsOn : {true, false}) {
            SCOPED_TRACE(std::string(musicOn ? "music" : "no music") +
                         (effectsOn ? ", effects" : ", no effects"));
            PlayStage(1, "0");
            g.Ui.Menus.mnuBGM.Checked = musicOn;
            g.Ui.Menus.mnuSound.Checked = effectsOn;
            // The clear effect and the stopped music come before the first box.
            std::optional<std::pair<std::size_t, std::size_t>> soundsAtFirstBox;
            f.Messages.OnShow = [&](const std::string&) {
                if (!soundsAtFirstBox) {
                    // Only the first box is recorded, as counts of what had been played by then.
                    // The optional stays empty if no box is shown, and the comparison below then
                    // fails.
                    soundsAtFirstBox = {f.Effects.Paths.size(), f.Music.Commands.size()};
                }
            };
            StageClear(g);
            // The handler captures variables of this pass by reference, so it is removed before
            // they go out of scope.
            f.Messages.OnShow = nullptr;

            EXPECT_EQ(f.Effects.Paths, effectsOn
                                           ? std::vector<std::string>{g.Play.AppDir + "Clear.WAV"}
                                           : std::vector<std::string>{});
            const std::vector<std::string> stop =
                musicOn ? std::vector<std::string>{"stop midifile "} : std::vector<std::string>{};
            // The tune of stage 2 is opened even with music switched off; the option only decides
            // about the extra stop at the front. With music on the list therefore begins with two
            // stops.
            EXPECT_EQ(f.Music.Commands, Joined({stop, SwitchTo("Bgm2.mid")}));
            EXPECT_EQ(soundsAtFirstBox, std::pair(f.Effects.Paths.size(), stop.size()));
        }
    }
}

TEST_F(StageClearTest, MouseModeShowsTheCursorBeforeTheFirstBox)
{
    PlayStage(1, "0");
    g.Ui.Menus.mnuMouse.Checked = true;
    g.Ui.Menus.mnuKeyboard.Checked = false;
    // Starts hidden, so that a visible cursor at the box can only come from the clear.
    f.Cursor.Visible = false;
    bool visibleAtBox = false;
    f.Messages.OnShow = [&](const std::string& text) {
        if (text == Congratulations) visibleAtBox = f.Cursor.Visible;
    };
    StageClear(g);
    EXPECT_TRUE(visibleAtBox);
}

TEST_F(StageClearTest, LastStageEndsWithAllStagesClearAndStageOne)
{
    for (const bool musicOn : {true, false}) {
        SCOPED_TRACE(musicOn);
        PlayStage(3, "0");
        g.Ui.Menus.mnuBGM.Checked = musicOn;
        std::vector<std::string> musicAtAllClear;
        f.Messages.OnShow = [&](const std::string& text) {
            // Copies the commands at the moment the box opens, which separates the jingle from the
            // loading of stage 1 that follows it.
            if (text == AllClear) musicAtAllClear = f.Music.Commands;
        };
        StageClear(g);
        f.Messages.OnShow = nullptr;

        // The third stage has no high score: "0" against "0" is not beaten.
        EXPECT_EQ(f.Messages.Texts, (std::vector<std::string>{Congratulations, AllClear}));
        EXPECT_EQ(g.Ui.Stage.Text, "1");
        // The 50 is the high score of stage 1; stage 3 has none.
        EXPECT_EQ(g.Ui.HighScore.Text, "50");
        if (musicOn) {
            // The jingle plays while its box is open.
            const std::vector<std::string> jingle =
                Joined({{"stop midifile "}, SwitchTo("Allclear.mid"), {"play midifile from 0"}});
            EXPECT_EQ(musicAtAllClear, jingle);
            // After the jingle Bgm1.mid is opened twice with music on, against once with music
            // off.
            EXPECT_EQ(f.Music.Commands,
                      Joined({jingle, SwitchTo("Bgm1.mid"), SwitchTo("Bgm1.mid")}));
        } else {
            EXPECT_EQ(musicAtAllClear, std::vector<std::string>{});
            EXPECT_EQ(f.Music.Commands, SwitchTo("Bgm1.mid"));
        }
    }
}

TEST_F(StageClearTest, OneStageSetReturnsToItsOnlyStage)
{
    WriteSet({Stage({{"FileName", "map3.txt"}, {"BGM", "4"}})}, 1);
    // The second round starts from the state the first one left, so the return to the same stage
    // has to leave it loadable and playable again.
    for (int round = 0; round < 2; ++round) {
        PlayStage(1, "0");
        StageClear(g);
        EXPECT_EQ(f.Messages.Texts, (std::vector<std::string>{Congratulations, AllClear}));
        EXPECT_EQ(g.Ui.Stage.Text, "1");
        // The map has its start cell at index 3, so x is 104 + 3 * 10 + 5 = 139; PlayStage had
        // moved it to 300.
        EXPECT_EQ(g.Play.PivotX, 104 + 35);
    }
}

TEST_F(StageClearTest, FailedHighScoreWriteIsReportedAndTheGameGoesOn)
{
    PlayStage(1, "120");
    f.Profiles.FailWrites = true;
    StageClear(g);

    // The failure is reported after the high score message, and neither stops the move to stage 2.
    EXPECT_EQ(f.Messages.Texts,
              (std::vector<std::string>{Congratulations, GotHighScore,
                                        "Your high score could not be saved to \"" + m_setPath +
                                            "\": Read-only file system."}));
    EXPECT_EQ(f.Dir.Read("set.sts"), m_setText);
    EXPECT_EQ(g.Ui.Stage.Text, "2");
}

TEST_F(StageClearTest, StoredHighScoreThatIsNotANumberIsReplaced)
{
    WriteSet({Stage({{"FileName", "map1.txt"}, {"HighScore", "abc"}}),
              Stage({{"FileName", "map2.txt"}})});
    PlayStage(1, "7");
    // The panel shows the stored text as it is, number or not.
    ASSERT_EQ(g.Ui.HighScore.Text, "abc");
    StageClear(g);

    EXPECT_EQ(f.Messages.Texts, (std::vector<std::string>{
                                    Congratulations,
                                    "The high score \"abc\" stored for stage 1 in \"" + m_setPath +
                                        "\" is not a number; your score replaces it.",
                                    GotHighScore}));
    EXPECT_EQ(StoredHighScore(1), "7");
}

TEST_F(StageClearTest, RefusedNextStageLeavesTheClearedStageLoaded)
{
    // The set promises three stages but has sections for two.
    WriteSet({Stage({{"FileName", "map1.txt"}}), Stage({{"FileName", "map2.txt"}, {"BGM", "2"}})});
    PlayStage(2, "0");
    StageClear(g);

    EXPECT_EQ(f.Messages.Texts,
              (std::vector<std::string>{Congratulations,
                                        "Stage 3 of the stage set \"" + m_setPath +
                                            "\" cannot be loaded: the stage set has no section "
                                            "[Stage3]."}));
    EXPECT_EQ(g.Ui.Stage.Text, "2");
    // Music number 2 belongs to stage 2, so the refused load of stage 3 has not left its data half
    // replaced.
    EXPECT_EQ(g.Stage.BgmNumber, 2);
    EXPECT_TRUE(g.Play.StopLoop);
    EXPECT_TRUE(g.Ui.Menus.mnuStart.Enabled);
    // Redrawn: the pivot is back on the cleared stage's start cell.
    EXPECT_EQ(std::pair(g.Play.PivotX, g.Play.PivotY), std::pair(104 + 25, 25));
}

// After a clear whose next stage is refused, the cleared stage is loaded afresh: its panel shows
// the high score just stored, so a lower score in the next game is no high score.
TEST_F(StageClearTest, RefusedNextStageReloadsTheClearedStageWithItsNewHighScore)
{
    // The set promises three stages but has sections for two.
    WriteSet({Stage({{"FileName", "map1.txt"}}), Stage({{"FileName", "map2.txt"}})});
    PlayStage(2, "392");
    // A time different from the 100 expected below, so the reload is visible in the panel.
    g.Ui.RemnantTime.Text = "37";
    StageClear(g);
    EXPECT_EQ(StoredHighScore(2), "392");
    EXPECT_EQ(g.Ui.HighScore.Text, "392");
    EXPECT_EQ(g.Ui.Score.Text, "0");
    EXPECT_EQ(g.Ui.RemnantTime.Text, "100");
    EXPECT_EQ(std::pair(g.Play.PivotX, g.Play.PivotY), std::pair(104 + 25, 25));

    // The next game on it, as Start leaves the panel.
    f.Messages.Texts.clear();
    g.Ui.Score.Text = "188";
    StageClear(g);
    // Counts one message and does not compare the whole list, since the refusal of stage 3 is not
    // the subject here. 188 is above an empty high score but below the 392 stored by the first
    // clear.
    EXPECT_EQ(std::count(f.Messages.Texts.begin(), f.Messages.Texts.end(), GotHighScore), 0);
    EXPECT_EQ(StoredHighScore(2), "392");
}

// When the stage just played cannot be loaded again either (its files changed meanwhile), there
// is no stage left to start: the panel is as before any set was loaded.
TEST_F(StageClearTest, StageThatCannotBeLoadedAgainLeavesNothingToStart)
{
    // Uses EXPECT throughout, so one wrong field does not hide the others.
    const auto expectNothingToStart = [this] {
        EXPECT_FALSE(g.Ui.Menus.mnuStart.Enabled);
        EXPECT_EQ(g.Ui.StageName.Text, "未読み込み");
        EXPECT_EQ(g.Ui.Stage.Text, "");
        EXPECT_EQ(g.Ui.HighScore.Text, "0");
        EXPECT_EQ(g.Ui.Score.Text, "0");
        EXPECT_EQ(g.Ui.RemnantTime.Text, "0");
        EXPECT_EQ(g.Stage.BlockSize, 0);
        EXPECT_EQ(g.Stage.StageSetPath, "");
    };
    {
        SCOPED_TRACE("stage clear");
        WriteSet({Stage({{"FileName", "map1.txt"}}), Stage({{"FileName", "gone.txt"}})});
        f.WriteFile("gone.txt", MapText(LargeBlockSize, {{2, 2, '8'}}));
        PlayStage(2, "0");
        // The map is deleted after the stage was loaded from it, so the game can still end while
        // any later load of stage 2 fails.
        std::filesystem::remove(f.Dir.Path() + "gone.txt");
        StageClear(g);
        // Has to be an ASSERT, because the lines below index into the list. Stage 3 is tried first
        // and has no section; stage 2 is then tried again and lacks its map.
        ASSERT_EQ(f.Messages.Texts.size(), 3u); // the clear and both refusals
        EXPECT_NE(f.Messages.Texts[1].find("Stage 3 "), std::string::npos);
        EXPECT_NE(f.Messages.Texts[2].find("Stage 2 "), std::string::npos);
        expectNothingToStart();
    }
    {
        SCOPED_TRACE("game over");
        WriteSet({Stage({{"FileName", "gone.txt"}})}, 1);
        f.WriteFile("gone.txt", MapText(LargeBlockSize, {{2, 2, '8'}}));
        PlayStage(1, "10");
        std::filesystem::remove(f.Dir.Path() + "gone.txt");
        GameOver(g);
        // Game over tries no next stage, so there is a single refusal, that of stage 1 itself.
        ASSERT_EQ(f.Messages.Texts.size(), 2u);
        EXPECT_EQ(f.Messages.Texts[0], "GemeOver!");
        EXPECT_NE(f.Messages.Texts[1].find("Stage 1 "), std::string::npos);
        expectNothingToStart();
    }
}

// Two games on one set: each compares with what the file holds when it writes, not with what
// it read when its stage was loaded.
TEST_F(StageClearTest, BetterScoreStoredMeanwhileByAnotherGameIsKept)
{
    // Has its own panel and recorders but uses the set file in the directory of f, which is all
    // the two games share.
    testing::GameFixture other;
    testing::UseStageSet(other.G, m_setPath, 3);
    ASSERT_TRUE(LoadStage(other.G, 1));
    // Loaded before the other game stores its 392, so this panel is out of date when its clear
    // runs: 192 would beat the 50 shown but not the 392 in the file.
    PlayStage(1, "192"); // this game's panel says 50
    other.G.Ui.Score.Text = "392";
    StageClear(other.G);
    ASSERT_EQ(StoredHighScore(1), "392");

    StageClear(g);
    EXPECT_EQ(f.Messages.Texts, std::vector<std::string>{Congratulations});
    EXPECT_EQ(StoredHighScore(1), "392");

    // A score that beats both is stored.
    PlayStage(1, "400");
    StageClear(g);
    EXPECT_EQ(f.Messages.Texts, (std::vector<std::string>{Congratulations, GotHighScore}));
    EXPECT_EQ(StoredHighScore(1), "400");
}

TEST_F(StageClearTest, AScoreIsNotWrittenIntoASectionThatNoLongerDescribesItsStage)
{
    const StageKeys first = Stage({{"FileName", "map1.txt"}, {"Time", "200"}, {"HighScore", "0"}});
    const StageKeys second = Stage({{"FileName", "map2.txt"}, {"Time", "300"}, {"HighScore", "0"}});
    const StageKeys third = Stage({{"FileName", "map3.txt"}, {"Time", "400"}, {"HighScore", "0"}});
    const struct {
        const char* Name;
        std::function<void()> Edit; // what the editor saves while stage 2 is played
        bool Written;
    } cases[] = {
        {"stage 1 deleted: [Stage2] is now the 400 stage",
         [&] {
             WriteSet({second, third}, 2);
         },
         false},
        {"its time changed",
         [&] {
             WriteSet({first,
                       Stage({{"FileName", "map2.txt"}, {"Time", "301"}, {"HighScore", "0"}}),
                       third});
         },
         false},
        {"its map changed",
         [&] {
             f.WriteFile("map2.txt", MapText(LargeBlockSize, {{2, 2, '8'}, {5, 5, '0'}}));
         },
         false},
        {"only its name changed",
         [&] {
             WriteSet({first,
                       Stage({{"FileName", "map2.txt"},
                              {"Time", "300"},
                              {"StageName", "New"},
                              {"HighScore", "0"}}),
                       third});
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        f.WriteFile("map2.txt", MapText(LargeBlockSize, {{2, 2, '8'}}));
        WriteSet({first, second, third});
        PlayStage(2, "292");
        c.Edit();
        StageClear(g);
        if (c.Written) {
            EXPECT_EQ(StoredHighScore(2), "292");
            EXPECT_EQ(f.Messages.Texts[1], GotHighScore);
        } else {
            EXPECT_EQ(StoredHighScore(1), "0");
            EXPECT_EQ(StoredHighScore(2), "0");
            ASSERT_GE(f.Messages.Texts.size(), 2u);
            EXPECT_EQ(f.Messages.Texts[1], "Your score is not saved: stage 2 of \"" + m_setPath +
                                               "\" has changed since it was loaded.");
        }
    }
}

} // namespace
} // namespace rotavex
