// SPDX-License-Identifier: GPL-3.0-or-later
// Recording the player's games and replaying them: a recorded game replays to the same frames
// and score, whatever the input mode, the difficulty and the frame rate, and a game that is no
// run is not kept.
#include "RunsFixture.h"

#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/HeadlessReplay.h"
#include "game/PlayerInput.h"
#include "game/StageLoading.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace rotavex::testing {
namespace {

using Act = std::function<void(Game&, FakeCursor&)>;

Act Keys(std::vector<int> down, std::vector<int> up = {})
{
    return [down = std::move(down), up = std::move(up)](Game& game, FakeCursor&) {
        for (const int key : down)
            OnKeyDown(game, key);
        for (const int key : up)
            OnKeyUp(game, key);
    };
}

// The cursor moved by (dx, dy) from where the game holds it; buttons pressed (1, 2) or, for 0,
// released.
Act Mouse(int dx, int dy, std::vector<int> buttons = {})
{
    return [dx, dy, buttons = std::move(buttons)](Game& game, FakeCursor& cursor) {
        cursor.Position = {game.Play.CursorHome.x + dx, game.Play.CursorHome.y + dy};
        for (const int button : buttons) {
            if (button == 0)
                OnMouseUp(game);
            else
                OnMouseDown(game, button);
        }
    };
}

const Act PauseReleasingUp = [](Game& game, FakeCursor&) {
    PauseOrResume(game);
    OnKeyUp(game, KeyUp); // released while paused: the hold ends, and nothing else
};

// The same act after each frame from first to last.
std::vector<Step> Repeated(int first, int last, const Act& act)
{
    std::vector<Step> steps;
    for (int frame = first; frame <= last; ++frame)
        steps.push_back({frame, act});
    return steps;
}

std::vector<Step> Steps(std::vector<Step> steps, const std::vector<Step>& more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

const Act AbortGame = [](Game& game, FakeCursor&) { Abort(game); };

struct RecordCase {
    const char* Name;
    std::int32_t Stage;
    InputMode Input;
    Difficulty Level;
    std::int32_t Fps;
    bool AfterAClear; // stage 1 is cleared first: the length changes before Start work from its tip
    std::vector<Step> Steps;
    RunEnd End;
};

// Length changes before a fresh game's first frame work from the tip at (0, 0), far off the
// field: the cases change lengths only once a frame has placed the tip.
const RecordCase RecordCases[] = {
    {"keys with repeats, one held from before Start",
     1,
     InputMode::Keyboard,
     Difficulty::Normal,
     10,
     false,
     {{-1, Keys({KeyDown, KeyLeft}, {KeyLeft})},
      {0, Keys({KeyRight}, {KeyRight})},
      {1, Keys({}, {KeyDown})},
      {2, Keys({KeyLeft, KeyLeft, KeyLeft})}, // repeats: one more step each
      {3, Keys({KeyZ}, {KeyLeft})},
      {5, Keys({KeyUp}, {KeyZ})}},
     RunEnd::Goal},
    {"keys on Hard at no waiting, paused with a release, to a crash",
     3,
     InputMode::Keyboard,
     Difficulty::Hard,
     0,
     false,
     {{0, Keys({KeyUp})},
      {2, Keys({KeyX})},
      {3, PauseReleasingUp},
      {4, Keys({KeyX, KeyX}, {KeyX})},
      {6, Keys({KeyRight})}},
     RunEnd::Crash},
    {"keys on Easy at 5 fps, aborted",
     3,
     InputMode::Keyboard,
     Difficulty::Easy,
     5,
     false,
     {{1, Keys({KeyZ})}, {2, Keys({KeyLeft}, {KeyZ})}, {5, Keys({}, {KeyLeft})}, {40, AbortGame}},
     RunEnd::Abort},
    {"length changes before Start after a clear",
     2,
     InputMode::Keyboard,
     Difficulty::Normal,
     30,
     true,
     {{-1, Keys({KeyX, KeyX, KeyZ}, {KeyX, KeyZ})}, {6, Keys({KeyUp})}},
     RunEnd::Goal},
    {"mouse with clamped motion and both buttons",
     3,
     InputMode::Mouse,
     Difficulty::Normal,
     30,
     false,
     {{0, Mouse(25, -4)},
      {1, Mouse(-3, 11, {1})},
      {2, Mouse(0, 0, {0, 2})},
      {3, Mouse(-10, 10, {1, 0, 1})},
      {4, Mouse(0, 0, {0})},
      {50, AbortGame}},
     RunEnd::Abort},
    {"mouse to the goal, paused",
     1,
     InputMode::Mouse,
     Difficulty::Normal,
     10,
     false,
     {{0, Mouse(0, 0)},
      {2,
       [](Game& game, FakeCursor& cursor) {
           Mouse(-4, 1, {1})(game, cursor);
           PauseOrResume(game);
       }},
      {3, Mouse(-3, 3, {0})},
      {4, Mouse(-10, -10)},
      {5, Mouse(-10, -10)},
      {6, Mouse(-10, -10)}},
     RunEnd::Goal},
    {"mouse on Easy at no waiting, out of the field", 3, InputMode::Mouse, Difficulty::Easy, 0,
     false,
     Steps({{0, Mouse(40, 0)}, {1, Mouse(40, 1, {2})}, {2, Mouse(40, 0, {0})}},
           Repeated(3, 20, Mouse(40, 0))),
     RunEnd::Crash},
    {"mouse on Hard at 5 fps, aborted",
     3,
     InputMode::Mouse,
     Difficulty::Hard,
     5,
     false,
     {{0, Mouse(2, 2)}, {3, Mouse(-7, 3, {1})}, {4, Mouse(0, 0, {0})}, {6, AbortGame}},
     RunEnd::Abort},
};

// The live frames of a game: the death animation's length is no part of a run (a pause during
// it starts it again).
std::vector<FrameShot> LiveFrames(const std::vector<FrameShot>& shots)
{
    std::vector<FrameShot> live;
    for (const FrameShot& shot : shots) {
        if (shot.Result != FrameResult::Dying && shot.Result != FrameResult::Lost)
            live.push_back(shot);
    }
    return live;
}

// Every case is played on a game of its own and replayed on another, which starts from
// nothing: the run alone must carry what the game took in, the moves before Start included.
TEST(RecordAndReplay, ARecordedGameReplaysToTheSameFramesAndScore)
{
    for (const RecordCase& c : RecordCases) {
        SCOPED_TRACE(c.Name);
        RunsSession recording;
        RunsSession replaying;
        const std::string setPath = WriteRunsSet(recording.Dir);
        Game& game = recording.G;
        if (c.Input == InputMode::Mouse)
            ChooseMouse(game);
        else
            ChooseKeyboard(game);
        ChooseDifficulty(game, c.Level);
        ChooseFrameRate(game, c.Fps);
        ASSERT_TRUE(LoadStageSet(game, setPath));
        if (c.AfterAClear) {
            recording.Play({{0, Keys({KeyUp})}, {5, Keys({}, {KeyUp})}});
            ASSERT_EQ(game.Ui.Stage.Text, "2") << "stage 1 was not cleared";
        }
        if (c.Stage != std::stoi(game.Ui.Stage.Text)) {
            ASSERT_TRUE(LoadStage(game, c.Stage));
        }
        recording.Play(c.Steps);

        std::string problem;
        const std::optional<Plan> run = recording.Store.Last(setPath, c.Stage, problem);
        ASSERT_TRUE(run) << problem;
        ASSERT_TRUE(run->Run);
        EXPECT_EQ(run->Run->End, c.End);
        EXPECT_EQ(run->Run->Input, c.Input);
        EXPECT_EQ(run->Run->Fps, c.Fps);
        EXPECT_EQ(run->Difficulty, c.Level);

        ASSERT_TRUE(LoadStageSet(replaying.G, setPath));
        replaying.Replay(*run);
        EXPECT_EQ(LiveFrames(replaying.Shots), LiveFrames(recording.Shots));
        EXPECT_EQ(replaying.Shots.back().Result, recording.Shots.back().Result);
        EXPECT_EQ(replaying.G.Ui.Score.Text, recording.G.Ui.Score.Text);
        EXPECT_EQ(RunMismatch(setPath, *run), std::nullopt);
    }
}

// What makes a game no run: it cannot be replayed as it was played.
TEST(RecordAndReplay, AGameThatIsNoRunIsNotKept)
{
    const struct {
        const char* Name;
        std::vector<Step> Steps;
    } cases[] = {
        {"difficulty changed while paused",
         {{2,
           [](Game& game, FakeCursor&) {
               PauseOrResume(game);
               ChooseEasy(game);
           }},
          {4, AbortGame}}},
        {"input mode changed while paused",
         {{2,
           [](Game& game, FakeCursor&) {
               PauseOrResume(game);
               ChooseMouse(game);
           }},
          {4, AbortGame}}},
        {"stage set loaded during play",
         {{2,
           [](Game& game, FakeCursor&) {
               LoadStageSet(game, game.Stage.StageSetPath);
               Abort(game);
           }}}},
        {"aborted before its first frame", {{0, AbortGame}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RunsSession session;
        const std::string setPath = WriteRunsSet(session.Dir);
        ChooseKeyboard(session.G);
        ASSERT_TRUE(LoadStageSet(session.G, setPath));
        session.Play(c.Steps);
        EXPECT_EQ(session.Messages.Texts.back(), "GemeOver!");
        EXPECT_FALSE(std::filesystem::exists(session.Dir.Path() + "runs"));
    }
}

// A replay is not a game of the player's: nothing of it is kept, and the player's next game is.
TEST(RecordAndReplay, AReplayIsNotRecordedButTheNextGameIs)
{
    RunsSession session;
    const std::string setPath = WriteRunsSet(session.Dir);
    ChooseKeyboard(session.G);
    ASSERT_TRUE(LoadStageSet(session.G, setPath));
    session.Play({{0, Keys({KeyUp})}, {5, Keys({}, {KeyUp})}});
    const std::string lastPath = session.Store.LastPath(setPath, 1);
    const std::string cleared = ReadFileAt(lastPath);
    std::string problem;
    const std::optional<Plan> run = PlanFromText(cleared, problem);
    ASSERT_TRUE(run) << problem;

    session.Replay(*run);
    EXPECT_EQ(session.Messages.Texts.back(), "Congratulations!");
    EXPECT_EQ(ReadFileAt(lastPath), cleared);

    ASSERT_TRUE(LoadStage(session.G, 1));
    session.Play({{1, AbortGame}});
    const std::optional<Plan> aborted = session.Store.Last(setPath, 1, problem);
    ASSERT_TRUE(aborted) << problem;
    EXPECT_EQ(aborted->Run->End, RunEnd::Abort);
    // The clear stays the best run.
    EXPECT_EQ(session.Store.Best(setPath, 1, Difficulty::Normal, problem), run);
}

} // namespace
} // namespace rotavex::testing
