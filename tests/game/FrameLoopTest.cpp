// SPDX-License-Identifier: GPL-3.0-or-later
// Live and dead frames, the time and score, items, the death animation and the loop's pacing.
#include "game/FrameLoop.h"
#include "fakes/Fakes.h"
#include "game/Commands.h"
#include "game/Options.h"

#include <gtest/gtest.h>

namespace rotavex {
namespace {

using Texts = std::vector<std::string>;

// A game in progress on an empty 10-pixel field, in keyboard mode, with the arm (length 30)
// turning around (270, 150): its first live frame puts the tip at (300, 145), cell (14, 19).
struct LiveGame : ::testing::Test, testing::GameFixture {
    LiveGame()
    {
        ChooseKeyboard(G);
        G.Stage.BlockSize = 10;
        G.StageMap.Fill(CellEmpty);
        G.Ui.RemnantTime.Text = "100";
        G.Play.StartRadius = 30;
        G.Play.ArmRadius = 30;
        G.Play.PivotX = 270;
        G.Play.PivotY = 150;
    }
    static constexpr int FirstRow = 14, FirstColumn = 19;
};

TEST_F(LiveGame, ShorterArmsCostMoreTimePerFrame)
{
    struct Case {
        int StartRadius, ArmRadius;
        const char* Expected;
    };
    const Case cases[] = {{30, 30, "99"}, {30, 60, "99"}, {30, 20, "98"},
                          {30, 10, "97"}, {30, 15, "98"}, {201, 100, "97"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ArmRadius);
        G.Ui.RemnantTime.Text = "100";
        G.Play.StartRadius = c.StartRadius;
        G.Play.ArmRadius = c.ArmRadius;
        G.Play.ArmAngle = 0;
        RunLiveFrame(G);
        EXPECT_EQ(G.Ui.RemnantTime.Text, c.Expected);
        EXPECT_EQ(G.Ui.Score.Text, c.Expected);
        EXPECT_FALSE(G.Play.IsDead);
    }
}

TEST_F(LiveGame, RunningOutOfTimeKillsAfterTheScoreIsWritten)
{
    G.Ui.RemnantTime.Text = "1";
    G.Play.StartRadius = 15; // q = 0.5
    G.Play.ItemCount = 1;
    RunLiveFrame(G);
    EXPECT_EQ(G.Ui.RemnantTime.Text, "0");
    EXPECT_EQ(G.Ui.Score.Text, "10");
    EXPECT_TRUE(G.Play.IsDead);
}

TEST_F(LiveGame, LongTimesOnEasyDoNotOverflow)
{
    G.Ui.RemnantTime.Text = "4000000000";
    RunLiveFrame(G);
    EXPECT_EQ(G.Ui.RemnantTime.Text, "3999999999");
}

TEST_F(LiveGame, ItemAddsTimeSlowsTheArmAndIsTakenOnce)
{
    struct Case {
        int ItemsBefore;
        const char* Score;
    };
    for (const Case& c : {Case{0, "139"}, Case{1, "169"}}) {
        SCOPED_TRACE(c.ItemsBefore);
        G.Ui.RemnantTime.Text = "100";
        G.Play.ArmAngle = 0;
        G.Play.SlowFrames = 0;
        G.Play.ItemCount = c.ItemsBefore;
        G.StageMap.Cell(FirstRow, FirstColumn) = CellItem;
        G.Surface.fill(Qt::yellow);
        Effects.Paths.clear();

        RunLiveFrame(G);

        EXPECT_EQ(G.Ui.RemnantTime.Text, "129");
        EXPECT_EQ(G.Ui.RemnantTime.ForeColor, qRgb(255, 0, 0));
        EXPECT_EQ(G.Ui.Score.Text, c.Score);
        EXPECT_EQ(G.Play.SlowFrames, 60);
        EXPECT_EQ(G.StageMap.Cell(FirstRow, FirstColumn), CellEmpty);
        EXPECT_EQ(Effects.Paths, Texts{G.Play.AppDir + "Speddown.WAV"});
        // The item's cell is blacked out, and nothing beyond it.
        const int x = FieldLeft + FirstColumn * 10, y = FirstRow * 10;
        EXPECT_EQ(G.Surface.pixel(x, y), qRgb(0, 0, 0));
        EXPECT_EQ(G.Surface.pixel(x + 9, y + 9), qRgb(0, 0, 0));
        EXPECT_EQ(G.Surface.pixel(x + 10, y + 10), QColor(Qt::yellow).rgb());
    }
}

TEST_F(LiveGame, ItemsDoNothingOnHard)
{
    ChooseHard(G);
    G.StageMap.Cell(FirstRow, FirstColumn) = CellItem;
    RunLiveFrame(G);
    EXPECT_EQ(G.Ui.RemnantTime.Text, "99");
    EXPECT_EQ(G.StageMap.Cell(FirstRow, FirstColumn), CellItem);
    EXPECT_EQ(G.Play.SlowFrames, 0);
    EXPECT_TRUE(Effects.Paths.empty());
}

TEST_F(LiveGame, EffectsOffPlayNothing)
{
    ToggleSound(G);
    G.StageMap.Cell(FirstRow, FirstColumn) = CellItem;
    RunLiveFrame(G);
    G.Play.SlowFrames = 1;
    RunLiveFrame(G);
    EXPECT_TRUE(Effects.Paths.empty());
}

TEST_F(LiveGame, EndOfSlowDownResetsTheTimeColour)
{
    G.Play.SlowFrames = 1;
    G.Ui.RemnantTime.ForeColor = TimeItemColour;
    RunLiveFrame(G);
    EXPECT_EQ(G.Ui.RemnantTime.ForeColor, qRgb(127, 63, 63));
    EXPECT_EQ(Effects.Paths, Texts{G.Play.AppDir + "Spedup.WAV"});
}

TEST_F(LiveGame, CrashesStopTheTimeUpdate)
{
    struct Case {
        const char* What;
        int PivotX, Cell;
    };
    const Case cases[] = {{"wall A", 270, CellWallA},
                          {"wall B", 270, CellWallB},
                          {"outside the field", 420, CellEmpty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        G.Play.IsDead = false;
        G.Play.ArmAngle = 0;
        G.Play.PivotX = c.PivotX;
        G.StageMap.Cell(FirstRow, FirstColumn) = c.Cell;
        Music.Commands.clear();
        RunLiveFrame(G);
        EXPECT_TRUE(G.Play.IsDead);
        EXPECT_EQ(G.Ui.RemnantTime.Text, "100");
        EXPECT_TRUE(Music.Commands.empty()); // no looping query on a crash
    }
}

TEST_F(LiveGame, MusicIsKeptLoopingOnlyWithMusicOn)
{
    Music.ModeReply = "stopped";
    RunLiveFrame(G);
    EXPECT_EQ(Music.Commands, (Texts{"status midifile mode", "play midifile from 0"}));
    Music.Commands.clear();
    ToggleBgm(G);
    RunLiveFrame(G);
    EXPECT_TRUE(Music.Commands.empty());
}

TEST_F(LiveGame, TrailPassesEndPointsOnFrameByFrame)
{
    const ArmLine line2 = G.Ui.Line2, line3 = G.Ui.Line3;
    RunLiveFrame(G);
    // The first frames still show the start-up end points and the previous tip (0, 0).
    EXPECT_EQ(G.Ui.Line3.X1, line2.X1);
    EXPECT_EQ(G.Ui.Line3.Y2, line2.Y2);
    EXPECT_EQ(G.Ui.Line4.X1, line3.X1);
    EXPECT_EQ(G.Ui.Line2.X2, 0.0f);
    EXPECT_EQ(G.Ui.Line2.Y2, 0.0f);
    EXPECT_EQ(G.Ui.Line2.X1, 300.0f);
    EXPECT_EQ(G.Ui.Line2.Y1, 145.0f);
    EXPECT_EQ(G.Ui.Line1.X1, 270.0f);
    EXPECT_EQ(G.Ui.Line1.X2, 300.0f);
    EXPECT_EQ(G.Ui.Line5.X1, G.Ui.Line5.X2);
    EXPECT_EQ(G.Ui.Line5.Y1, 145.0f);

    RunLiveFrame(G);
    EXPECT_EQ(G.Ui.Line2.X2, 300.0f); // the previous frame's tip
    EXPECT_EQ(G.Ui.Line3.X1, 300.0f);
}

// Runs frames of one loop until the given number have been run, then stops it.
void RunFrames(testing::GameFixture& f, int frames, std::vector<std::string>* captions = nullptr)
{
    int run = 0;
    f.Frames.EveryFrame = [&](FrameResult) {
        if (captions) captions->push_back(f.G.Ui.Caption);
        if (++run == frames) f.G.Play.StopLoop = true;
    };
    OnTmrMain(f.G);
    f.Frames.EveryFrame = nullptr;
}

// Once frame number `frame` of the test has run, action arrives as a window event: the loop
// handles it when it next processes events.
void AfterFrame(testing::GameFixture& f, int frame, std::function<void()> action)
{
    f.Frames.EveryFrame = [&f, frame, action = std::move(action)](FrameResult) {
        if (f.Frames.Frames == frame) f.Events.Post(action);
    };
}

TEST_F(LiveGame, DeathAnimationDrawsEightGreyingCirclesThenGameOver)
{
    G.Play.IsDead = true;
    G.Play.TipX = 250;
    G.Play.TipY = 150;
    G.Ui.LinesVisible = true;
    G.Ui.Menus.mnuStart.Enabled = false;
    G.Ui.Menus.mnuPause.Enabled = G.Ui.Menus.mnuGameOver.Enabled = true;
    int framesBeforeMessage = 0;
    Messages.OnShow = [&](const std::string&) { framesBeforeMessage = Events.ProcessCalls; };

    OnTmrMain(G);

    EXPECT_EQ(framesBeforeMessage, 7); // the eighth dead frame shows the message
    EXPECT_EQ(Messages.Texts, Texts{"GemeOver!"});
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        const int grey = 32 * k - 1;
        EXPECT_EQ(G.Surface.pixel(250, 150 - 3 * k), qRgb(grey, grey, grey));
    }
    EXPECT_TRUE(G.Play.StopLoop);
    EXPECT_TRUE(G.Play.IsDead); // until the next Start
    EXPECT_FALSE(G.Ui.LinesVisible);
    EXPECT_TRUE(G.Ui.Menus.mnuStart.Enabled);
    EXPECT_FALSE(G.Ui.Menus.mnuPause.Enabled);
    EXPECT_FALSE(G.Ui.Menus.mnuGameOver.Enabled);
    EXPECT_EQ(Music.Commands.front(), "stop midifile ");
    EXPECT_EQ(Music.Commands[2], "open Gameover.mid type sequencer alias midifile");
    EXPECT_EQ(Music.Commands[3], "play midifile from 0");
    EXPECT_EQ(Music.Commands.back(), "open Bgm0.mid type sequencer alias midifile");
}

TEST_F(LiveGame, PausingDuringTheDeathAnimationStartsItAgain)
{
    G.Play.IsDead = true;
    RunFrames(*this, 3);
    EXPECT_TRUE(Messages.Texts.empty());
    G.Play.StopLoop = false;
    int frames = 0;
    Messages.OnShow = [&](const std::string&) { frames = Events.ProcessCalls; };
    Events.ProcessCalls = 0;
    OnTmrMain(G);
    EXPECT_EQ(frames, 7);
}

TEST_F(LiveGame, CaptionShowsOneAtOnceThenTheRateEachSecond)
{
    std::vector<std::string> captions;
    RunFrames(*this, 12, &captions);
    EXPECT_EQ(captions[1], "Rotavex  1FPS");
    EXPECT_EQ(captions[10], "Rotavex  1FPS");
    EXPECT_EQ(captions[11], "Rotavex  10FPS");
    // Intended: every run leaves two more blanks on the caption.
    EXPECT_EQ(G.Ui.Caption, "Rotavex  ");
    RunFrames(*this, 1);
    EXPECT_EQ(G.Ui.Caption, "Rotavex    ");
}

// The rate shown is the frames finished since the last display, counted once a second has passed:
// 31 at 30 fps (33 ms a frame), and fewer when a frame itself takes longer than its period, as on
// a busy machine.
TEST_F(LiveGame, CaptionShowsTheFramesOfEachSecondAtEveryRate)
{
    struct Case {
        int Fps;
        std::uint32_t FrameMs; // what each frame itself takes, before its pacing wait
        int SecondDisplay;     // the frame that shows the rate again
        const char* Caption;
    };
    const Case cases[] = {
        {30, 0, 32, "Rotavex  31FPS"}, {30, 20, 32, "Rotavex  31FPS"},
        {30, 300, 5, "Rotavex  4FPS"}, {10, 150, 8, "Rotavex  7FPS"},
        {5, 0, 6, "Rotavex  5FPS"},    {30, 1500, 2, "Rotavex  1FPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Fps << " fps, frames of " << c.FrameMs << " ms");
        ChooseFrameRate(G, c.Fps);
        G.Ui.Caption = "Rotavex";
        G.Ui.RemnantTime.Text = "100";
        G.Play.StopLoop = false;
        Texts captions; // captions[n]: the caption after frame n
        Frames.EveryFrame = [&](FrameResult) {
            Clock.Ticks += c.FrameMs;
            captions.push_back(G.Ui.Caption);
            if (static_cast<int>(captions.size()) > c.SecondDisplay) G.Play.StopLoop = true;
        };
        OnTmrMain(G);
        Frames.EveryFrame = nullptr;
        const auto second = static_cast<std::size_t>(c.SecondDisplay);
        ASSERT_EQ(captions.size(), second + 1);
        EXPECT_EQ(captions[0], "Rotavex"); // frame 1 is running
        EXPECT_EQ(captions[1], "Rotavex  1FPS");
        EXPECT_EQ(captions[second - 1], "Rotavex  1FPS");
        EXPECT_EQ(captions[second], c.Caption);
    }
}

TEST_F(LiveGame, PacingWaitsEachFrameToItsDeadline)
{
    struct Case {
        int Fps, Period;
    };
    for (const Case& c : {Case{30, 33}, Case{10, 100}, Case{5, 200}}) {
        SCOPED_TRACE(c.Fps);
        ChooseFrameRate(G, c.Fps);
        G.Play.StopLoop = false;
        const std::uint32_t start = Clock.Ticks;
        RunFrames(*this, 5);
        EXPECT_EQ(Clock.Ticks - start, 5u * static_cast<unsigned>(c.Period));
    }
}

TEST_F(LiveGame, PacingSurvivesTheClockWrapping)
{
    Clock.Ticks = 0xFFFFFF00u; // 256 ms before the 32-bit count wraps
    RunFrames(*this, 10);
    EXPECT_EQ(Clock.Ticks, 0xFFFFFF00u + 1000u);
    EXPECT_EQ(Events.WaitCalls, 10);
}

TEST_F(LiveGame, NoWaitRunsFramesBackToBack)
{
    ChooseFrameRate(G, 0);
    const std::uint32_t start = Clock.Ticks;
    RunFrames(*this, 20);
    EXPECT_EQ(Events.WaitCalls, 0);
    EXPECT_EQ(Events.ProcessCalls, 20);
    EXPECT_EQ(Clock.Ticks, start);
}

TEST_F(LiveGame, PauseEndsTheRunAfterThePacingWait)
{
    G.Ui.Menus.mnuPause.Enabled = true;
    AfterFrame(*this, 3, [&] { PauseOrResume(G); });
    const std::uint32_t start = Clock.Ticks;
    OnTmrMain(G);
    EXPECT_EQ(Events.ProcessCalls, 3);
    EXPECT_EQ(Clock.Ticks - start, 300u);
    EXPECT_EQ(G.Ui.RemnantTime.Text, "97");
    EXPECT_TRUE(G.Ui.Menus.mnuPause.Checked);
}

TEST_F(LiveGame, TimerFiringDuringARunDoesNotNest)
{
    AfterFrame(*this, 2, [&] {
        Abort(G);
        ASSERT_TRUE(G.Ui.tmrMainArmed);
        OnTmrMain(G); // the re-armed timer fires inside the running loop
        EXPECT_FALSE(G.Ui.tmrMainArmed);
    });
    OnTmrMain(G);
    EXPECT_EQ(Messages.Texts, Texts{"GemeOver!"});
    EXPECT_EQ(Events.ProcessCalls, 2 + 8);
}

TEST_F(LiveGame, ClosingDuringARunEndsItAndClosesTheMusicOnce)
{
    AfterFrame(*this, 4, [&] { OnClosing(G); });
    OnTmrMain(G);
    EXPECT_EQ(Events.ProcessCalls, 4);
    EXPECT_EQ(std::count(Music.Commands.begin(), Music.Commands.end(), "close midifile"), 1);
    EXPECT_EQ(Music.Commands.back(), "close midifile");
    EXPECT_FALSE(G.InFrameLoop);
    OnTmrMain(G); // a timer event after the close runs nothing
    EXPECT_EQ(Events.ProcessCalls, 4);
}

} // namespace
} // namespace rotavex
