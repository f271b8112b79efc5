// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunsFixture.h"

#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/PlanPlayer.h"
#include "game/StageLoading.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rotavex::testing {

namespace {

// Writes the three-stage set, then plays or replays games on it and keeps a picture of every frame
// for tests to compare. Play and Replay set the game up and hand it to RunToTheEnd, which drives
// the frame loop. After each frame the hook set in the constructor adds to Shots and posts the
// steps that are due. Both clear Shots first, so frame numbers begin at 1 in each game.
constexpr int MostLoopRuns = 100; // a script pauses a few times at most

FrameShot Shoot(const Game& game, FrameResult result)
{
    const PlayState& play = game.Play;
    // The values go in by position, so they must follow the order of FrameShot's fields; two
    // swapped integers would still compile.
    return {result,
            play.PivotX,
            play.PivotY,
            play.TipX,
            play.TipY,
            play.ArmAngle,
            play.ArmRadius,
            play.SlowFrames,
            play.ItemCount,
            game.Ui.RemnantTime.Text,
            game.Ui.Score.Text};
}

} // namespace

std::string ReadFileAt(const std::string& path)
{
    std::string bytes;
    if (ReadWholeFile(path, bytes) != FileRead::Read) bytes.clear();
    return bytes;
}

void PrintTo(const FrameShot& shot, std::ostream* out)
{
    *out << "{result " << static_cast<int>(shot.Result) << ", pivot " << shot.PivotX << " "
         << shot.PivotY << ", tip " << shot.TipX << " " << shot.TipY << ", angle " << shot.Angle
         << ", radius " << shot.Radius << ", slow " << shot.SlowFrames << ", items " << shot.Items
         << ", time " << shot.Time << ", score " << shot.Score << "}";
}

std::string WriteRunsSet(const TempDir& dir)
{
    auto ring = BlankMap(29, 33);
    for (std::size_t row = 0; row < ring.size(); ++row) {
        for (std::size_t column = 0; column < ring[row].size(); ++column) {
            const double x = 104.0 + 10.0 * static_cast<double>(column) + 5 - 269;
            const double y = 10.0 * static_cast<double>(row) + 5 - 145;
            const double distance = std::hypot(x, y);
            // In row 14, column 23 gives x = 104 + 230 + 5 - 269 = 70 and column 25 gives 90, so
            // columns 23 to 25 become goal; column 26, at 100, stays blank.
            if (distance >= 70 && distance <= 90) ring[row][column] = '9';
        }
    }
    ring[14][16] = '8';
    ring[13][20] = '2'; // the tip's cell in frame 1
    ring[10][16] = '2'; // a quarter turn
    auto open = BlankMap(58, 66);
    open[29][33] = '8';
    open[27][39] = '2';
    open[23][33] = '2';
    dir.Write("ring.map", JoinMap(ring));
    dir.Write("open.map", JoinMap(open));
    const StageKeys ringStage = Stage({{"FileName", "ring.map"},
                                       {"StageName", "Ring"},
                                       {"Time", "300"},
                                       {"Radius", "40"},
                                       {"BlockSize", "Large"},
                                       {"HighScore", "0"}});
    const StageKeys openStage = Stage({{"FileName", "open.map"},
                                       {"StageName", "Open"},
                                       {"Time", "200"},
                                       {"Radius", "30"},
                                       {"BlockSize", "Small"},
                                       {"HighScore", "0"}});
    return dir.Write("runs.sts", StageSetText({ringStage, ringStage, openStage}, "Runs"));
}

RunsSession::RunsSession() : Store(Dir.Path() + "runs/"), Recorder(Store)
{
    Attach(G, Recorder);
    Frames.EveryFrame = [this](FrameResult result) {
        Shots.push_back(Shoot(G, result));
        const int frame = static_cast<int>(Shots.size());
        for (const Step& step : m_steps) {
            // Frames count from 1, so steps at 0 and -1 never match here. The posted call refers
            // to an element of m_steps, which must stay in place until the call has run.
            if (step.AfterFrame == frame) Events.Post([this, &step] { step.Act(G, Cursor); });
        }
    };
}

void RunsSession::RunToTheEnd()
{
    OnTmrMain(G);
    // Resumes after each pause; after MostLoopRuns resumes it gives up, even if the game is paused
    // again.
    for (int runs = 0; G.Ui.Menus.mnuPause.Checked && runs < MostLoopRuns; ++runs) {
        PauseOrResume(G);
        OnTmrMain(G);
    }
}

void RunsSession::Play(const std::vector<Step>& steps)
{
    m_steps = steps;
    Shots.clear();
    for (const Step& step : m_steps) {
        if (step.AfterFrame == -1) step.Act(G, Cursor);
    }
    Start(G);
    for (const Step& step : m_steps) {
        if (step.AfterFrame == 0) step.Act(G, Cursor);
    }
    RunToTheEnd();
    // Cleared only after the loop, since posted calls refer to the elements; left filled, the hook
    // would repeat the steps in a later Replay.
    m_steps.clear();
}

void RunsSession::Replay(const Plan& run)
{
    Shots.clear();
    if (run.Run->Input == InputMode::Mouse)
        ChooseMouse(G);
    else
        ChooseKeyboard(G);
    ChooseDifficulty(G, run.Difficulty);
    ChooseFrameRate(G, run.Run->Fps);
    // A failure returns from Replay alone, before the player is attached and with Shots empty; the
    // calling test goes on.
    ASSERT_TRUE(LoadStage(G, run.Stage));
    PlanPlayer player(run);
    StartPlan(G, player);
    RunToTheEnd();
    // The player is a local, so it is detached before it goes out of scope.
    Detach(G, player);
}

} // namespace rotavex::testing
