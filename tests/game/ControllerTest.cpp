// SPDX-License-Identifier: GPL-3.0-or-later
// A controller's changes of state as keyboard mode's keys and the File menu's commands.
#include "game/Controller.h"
#include "game/StageSetFixture.h"

#include "game/HeldKeys.h"
#include "game/Options.h"
#include "game/Situations.h"

#include <gtest/gtest.h>

#include <ostream>

namespace rotavex {
namespace {

using Button = bool ControllerState::*;

// Starts from the default reading and sets the listed buttons through member pointers, which lets
// tables name a button as data.
ControllerState Holding(std::initializer_list<Button> buttons)
{
    ControllerState state;
    for (const Button button : buttons)
        state.*button = true;
    return state;
}

// A const object without an initializer compiles only because ControllerState gives its members
// default values.
const ControllerState Nothing;
const ControllerState Everything = Holding(
    {&ControllerState::Up, &ControllerState::Down, &ControllerState::Left, &ControllerState::Right,
     &ControllerState::A, &ControllerState::B, &ControllerState::Start, &ControllerState::Back});

// What a controller's input can change.
struct Outcome {
    std::int32_t PivotX, PivotY, ArmRadius;
    HeldKeys Held;
    bool Keyboard, Started, Paused, Dead, LoopArmed;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};
std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << "pivot " << o.PivotX << "," << o.PivotY << " radius " << o.ArmRadius << " held "
               << HeldKeysText(o.Held) << " keyboard " << o.Keyboard << " started " << o.Started
               << " paused " << o.Paused << " dead " << o.Dead << " armed " << o.LoopArmed;
}

// Started is taken from the Start entry being disabled. That is also the case before a stage set
// is loaded, so the value is meaningful in a comparison of before and after rather than alone.
Outcome Now(const Game& game)
{
    const MenuState& m = game.Ui.Menus;
    return {game.Play.PivotX,   game.Play.PivotY,      game.Play.ArmRadius,
            HeldKeysOf(game),   m.mnuKeyboard.Checked, !m.mnuStart.Enabled,
            m.mnuPause.Checked, game.Play.IsDead,      game.Ui.tmrMainArmed};
}

// Drives the game as a polled controller would: each Press or Release is one new reading.
struct Controller : testing::StageSetGame {
    // Pivot, length and tip must agree, 200 + 30 = 230, because a change of length places the
    // pivot again from the tip.
    Controller()
    {
        G.Play.PivotX = 200;
        G.Play.PivotY = 100;
        G.Play.ArmRadius = 30;
        G.Play.TipX = 230; // angle 0: the pivot is left of the tip
        G.Play.TipY = 100;
    }
    void Read(const ControllerState& next)
    {
        // ApplyController acts on the differences between two readings. Held must be replaced
        // afterwards: stored first, it would equal the new reading and no press would be seen.
        ApplyController(G, Held, next);
        Held = next;
    }
    void Press(Button button)
    {
        // Starts from the current reading, so other buttons stay as they are and just one change
        // is delivered.
        ControllerState next = Held;
        next.*button = true;
        Read(next);
    }
    void Release(Button button)
    {
        ControllerState next = Held;
        next.*button = false;
        Read(next);
    }
    // Pressed and let go again, as a menu command's button is.
    void Tap(Button button)
    {
        // Without the release a second tap of the same button would be an equal reading and do
        // nothing.
        Press(button);
        Release(button);
    }
    ControllerState Held;
};

struct DirectionCase {
    const char* Held; // as a plan writes the keys
    Button Direction;
    int DeltaX, DeltaY;
    // The flag in PlayState that has to follow the button.
    bool PlayState::*Flag;
};
// Up is negative because Y grows downward.
const DirectionCase Directions[] = {
    {"U", &ControllerState::Up, 0, -7, &PlayState::UpHeld},
    {"D", &ControllerState::Down, 0, 7, &PlayState::DownHeld},
    {"L", &ControllerState::Left, -7, 0, &PlayState::LeftHeld},
    {"R", &ControllerState::Right, 7, 0, &PlayState::RightHeld},
};

TEST_F(Controller, DirectionsAreTheArrowKeys)
{
    ChooseKeyboard(G);
    for (const DirectionCase& c : Directions) {
        SCOPED_TRACE(c.Held);
        // Earlier directions have moved the pivot, so each case begins from the same place.
        G.Play.PivotX = 200;
        G.Play.PivotY = 100;
        Press(c.Direction);
        // The press itself moves the pivot by one step of 7, before any frame has run.
        EXPECT_EQ(G.Play.PivotX, 200 + c.DeltaX);
        EXPECT_EQ(G.Play.PivotY, 100 + c.DeltaY);
        EXPECT_TRUE(G.Play.*c.Flag);
        EXPECT_EQ(HeldKeysText(HeldKeysOf(G)), c.Held);
        // Held on: the next reading is the same, and the frames' hold does the moving.
        Read(Held);
        EXPECT_EQ(G.Play.PivotX, 200 + c.DeltaX);
        EXPECT_EQ(G.Play.PivotY, 100 + c.DeltaY);
        Release(c.Direction);
        EXPECT_FALSE(G.Play.*c.Flag);
        EXPECT_EQ(G.Play.PivotX, 200 + c.DeltaX);
        EXPECT_EQ(HeldKeysText(HeldKeysOf(G)), "-");
    }
}

TEST_F(Controller, ADiagonalHoldsBothArrows)
{
    ChooseKeyboard(G);
    // Both directions arrive in one reading, and each takes its own step: 200 - 7 = 193 and 100 -
    // 7 = 93.
    Read(Holding({&ControllerState::Up, &ControllerState::Left}));
    EXPECT_EQ(G.Play.PivotX, 193);
    EXPECT_EQ(G.Play.PivotY, 93);
    EXPECT_EQ(HeldKeysText(HeldKeysOf(G)), "UL");
    // The stick swings round from up-left to up-right: left ends, right begins, up stays.
    Read(Holding({&ControllerState::Up, &ControllerState::Right}));
    // Only right is new, so X goes from 193 back to 200, while Y stays at 93 because up was
    // already held.
    EXPECT_EQ(G.Play.PivotX, 200);
    EXPECT_EQ(G.Play.PivotY, 93);
    EXPECT_EQ(HeldKeysText(HeldKeysOf(G)), "UR");
}

TEST_F(Controller, AAndBAreTheLengthKeys)
{
    ChooseKeyboard(G);
    // The tip stays at 230 with the arm at angle 0, so a length of 35 puts the pivot at 230 - 35 =
    // 195 and a length of 25 puts it at 205.
    const struct {
        const char* Name;
        Button Key;
        int Radius, PivotX;
        bool PlayState::*Flag;
    } cases[] = {{"A as Z: longer", &ControllerState::A, 35, 195, &PlayState::GrowHeld},
                 {"B as X: shorter", &ControllerState::B, 25, 205, &PlayState::ShrinkHeld}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        G.Play.ArmRadius = 30;
        G.Play.PivotX = 200;
        Press(c.Key);
        EXPECT_EQ(G.Play.ArmRadius, c.Radius);
        EXPECT_EQ(G.Play.PivotX, c.PivotX); // placed again from the tip
        EXPECT_TRUE(G.Play.*c.Flag);
        Release(c.Key);
        EXPECT_FALSE(G.Play.*c.Flag);
        EXPECT_EQ(G.Play.ArmRadius, c.Radius);
    }
}

TEST_F(Controller, StartStartsAGameThenPausesAndResumesIt)
{
    Load();
    ChooseKeyboard(G);
    // Pressed without letting go, so that the equal reading below still has the button down.
    Press(&ControllerState::Start);
    EXPECT_FALSE(G.Ui.Menus.mnuStart.Enabled);
    EXPECT_TRUE(G.Ui.tmrMainArmed);
    EXPECT_FALSE(G.Play.IsDead);
    EXPECT_EQ(Effects.Paths.back(), Dir.Path() + "Start.WAV");
    // Held on, it does nothing more.
    G.Ui.tmrMainArmed = false;
    Read(Held);
    EXPECT_FALSE(G.Ui.Menus.mnuPause.Checked);
    EXPECT_FALSE(G.Ui.tmrMainArmed);
    // Ends the long press; otherwise the next tap would bring no change from up to down.
    Release(&ControllerState::Start);

    // The same button now pauses, because a game is running and the Start command is disabled.
    Tap(&ControllerState::Start);
    EXPECT_TRUE(G.Ui.Menus.mnuPause.Checked);
    EXPECT_TRUE(G.Play.StopLoop);
    Tap(&ControllerState::Start);
    EXPECT_FALSE(G.Ui.Menus.mnuPause.Checked);
    EXPECT_TRUE(G.Ui.tmrMainArmed);
    EXPECT_FALSE(G.Ui.Menus.mnuStart.Enabled);
}

TEST_F(Controller, BackAbortsAGameRunningOrPaused)
{
    Load();
    const struct {
        const char* Name;
        bool Paused;
    } cases[] = {{"running", false}, {"paused", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Aborting leaves the menus as they are until the death animation has run, and no loop
        // runs here. The ready menus are therefore restored by hand for the second case.
        ShowReadySituation(G.Ui);
        Tap(&ControllerState::Start);
        if (c.Paused) Tap(&ControllerState::Start);
        ASSERT_EQ(G.Ui.Menus.mnuPause.Checked, c.Paused);
        // Cleared so that the check after Back shows that the abort armed the timer, and not the
        // earlier start.
        G.Ui.tmrMainArmed = false;
        Tap(&ControllerState::Back);
        EXPECT_TRUE(G.Play.IsDead);
        EXPECT_FALSE(G.Ui.Menus.mnuPause.Checked);
        EXPECT_TRUE(G.Ui.tmrMainArmed); // the loop runs the death animation
    }
}

TEST_F(Controller, StartAndBackDoNothingWhileTheirCommandsAreDisabled)
{
    // The fixture is shared by the cases and a loaded set is not unloaded, so those without one
    // must come first.
    const struct {
        const char* Name;
        bool Loaded;
        Button Key;
    } cases[] = {{"Start without a stage set", false, &ControllerState::Start},
                 {"Back without a stage set", false, &ControllerState::Back},
                 {"Back before a game", true, &ControllerState::Back}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Loaded) Load();
        const Outcome before = Now(G);
        // Outcome does not cover sounds, so an effect played for a disabled command is caught by
        // this count.
        const auto effects = Effects.Paths.size();
        Tap(c.Key);
        EXPECT_EQ(Now(G), before);
        EXPECT_EQ(Effects.Paths.size(), effects);
    }
}

TEST_F(Controller, EqualReadingsDoNothing)
{
    Load();
    ChooseKeyboard(G);
    // With a game running, Start and Back would pause or abort if an unchanged button were taken
    // for a press.
    Start(G);
    const ControllerState readings[] = {
        Nothing, Everything, Holding({&ControllerState::Left, &ControllerState::A}),
        Holding({&ControllerState::Start}), Holding({&ControllerState::Back})};
    for (const ControllerState& reading : readings) {
        const Outcome before = Now(G);
        // Passes the same reading as old and new, independent of what the fixture holds.
        ApplyController(G, reading, reading);
        EXPECT_EQ(Now(G), before);
    }
}

// Mouse mode chosen: a controller's key press switches to keyboard mode whenever the Options
// menu's keyboard entry could, and then acts as the key would in that situation.
TEST_F(Controller, APressChoosesKeyboardModeOnlyWhenTheOptionsAreAvailable)
{
    Load();
    enum class Situation { BeforeFirstGame, AfterGameOver, MouseGame, PausedMouseGame };
    // The pivot tells whether the key also acted: left gives 200 - 7 = 193, and A gives 230 - 35 =
    // 195. A dead arm and a paused game switch to keyboard mode but stay at 200.
    const struct {
        const char* Name;
        Situation When;
        Button Key;
        bool Keyboard;
        int PivotX; // after the press
    } cases[] = {
        {"before the first game: left", Situation::BeforeFirstGame, &ControllerState::Left, true,
         193},
        {"before the first game: A", Situation::BeforeFirstGame, &ControllerState::A, true, 195},
        {"after a game over: dead, so no move", Situation::AfterGameOver, &ControllerState::Right,
         true, 200},
        {"during a mouse game: ignored", Situation::MouseGame, &ControllerState::Left, false, 200},
        {"during a mouse game: B ignored", Situation::MouseGame, &ControllerState::B, false, 200},
        {"paused: the options are there", Situation::PausedMouseGame, &ControllerState::Left, true,
         200},
        {"Start is no key", Situation::BeforeFirstGame, &ControllerState::Start, false, 200},
        {"Back is no key", Situation::AfterGameOver, &ControllerState::Back, false, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Lets go of the previous case's button. Left is used in several cases, and still held it
        // would not count as a press.
        Read(Nothing);
        // An earlier case may have switched to keyboard mode.
        ChooseMouse(G);
        ShowReadySituation(G.Ui);
        // A finished game is imitated by the ready menus together with IsDead; no frames are run.
        G.Play.IsDead = c.When == Situation::AfterGameOver;
        if (c.When == Situation::MouseGame || c.When == Situation::PausedMouseGame) Start(G);
        if (c.When == Situation::PausedMouseGame) PauseOrResume(G);
        // Placed after the calls that set up the situation, so the expected pivot is always
        // counted from 200.
        G.Play.PivotX = 200;
        G.Play.ArmRadius = 30;

        Press(c.Key);
        EXPECT_EQ(G.Ui.Menus.mnuKeyboard.Checked, c.Keyboard);
        // Exactly one of the two mode entries is checked.
        EXPECT_NE(G.Ui.Menus.mnuMouse.Checked, c.Keyboard);
        EXPECT_EQ(G.Play.PivotX, c.PivotX);
    }
}

TEST_F(Controller, ReleasingDoesNotChooseKeyboardMode)
{
    // The options are available without a stage set, so these presses choose keyboard mode and the
    // mouse has to be chosen again afterwards.
    Read(Holding({&ControllerState::Left, &ControllerState::B}));
    ChooseMouse(G); // chosen from the menu while they were held
    Read(Nothing);
    EXPECT_TRUE(G.Ui.Menus.mnuMouse.Checked);
    // The holds end even though the mode was changed between press and release; otherwise a key
    // would stay down with no button to end it.
    EXPECT_EQ(HeldKeysOf(G), HeldKeys{0});
}

TEST_F(Controller, ReleasesEndTheHoldsInEverySituation)
{
    const struct {
        const char* Name;
        bool Dead, Paused, Keyboard;
    } cases[] = {{"dead", true, false, true},
                 {"paused", false, true, true},
                 {"mouse mode", false, false, false}};
    const ControllerState keys =
        Holding({&ControllerState::Up, &ControllerState::Down, &ControllerState::Left,
                 &ControllerState::Right, &ControllerState::A, &ControllerState::B});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Keyboard ? ChooseKeyboard(G) : ChooseMouse(G);
        // The situations are made by setting the flags directly, which avoids playing a game into
        // each of them.
        G.Play.IsDead = c.Dead;
        G.Ui.Menus.mnuPause.Checked = c.Paused;
        G.Ui.Menus.mnuStart.Enabled = false; // in a game: no switch of mode
        // Set directly, so that all six holds exist in every case, whether or not a press would
        // have been accepted there.
        G.Play.UpHeld = G.Play.DownHeld = G.Play.LeftHeld = G.Play.RightHeld = true;
        G.Play.GrowHeld = G.Play.ShrinkHeld = true;
        ApplyController(G, keys, Nothing);
        EXPECT_EQ(HeldKeysOf(G), HeldKeys{0});
    }
}

// A replay plays the keys itself, and a closing window takes no more input.
TEST_F(Controller, NothingActsDuringAReplayOrWhileClosing)
{
    // DrivesInput returning true is what makes this observer count as a replay. AfterFrame can
    // stay empty because the test runs no frames.
    struct DrivingObserver final : FrameObserver {
        void AfterFrame(Game& /*game*/, FrameResult /*result*/) override {}
        bool DrivesInput() const override { return true; }
    } replay;
    Load();
    ChooseKeyboard(G);
    const struct {
        const char* Name;
        bool Replaying, Closing;
    } cases[] = {{"replay", true, false}, {"closing", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The closing case runs without the observer, so that G.Closing alone has to keep the
        // input out.
        if (c.Replaying)
            Attach(G, replay);
        else
            Detach(G, replay);
        G.Closing = c.Closing;
        // The controller presses and releases left as well. If its release got through, it would
        // end this hold, and the comparison of the held keys would show it.
        G.Play.LeftHeld = true; // the replay's own key
        const Outcome before = Now(G);
        Read(Holding({&ControllerState::Left, &ControllerState::Right, &ControllerState::Start}));
        Read(Nothing);
        EXPECT_EQ(Now(G), before);
    }
}

} // namespace
} // namespace rotavex
