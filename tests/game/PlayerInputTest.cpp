// SPDX-License-Identifier: GPL-3.0-or-later
// Key and mouse handlers, their guards, held input in live frames and the held cursor.
#include "game/PlayerInput.h"
#include "fakes/Fakes.h"
#include "game/Commands.h"
#include "game/Options.h"

#include <gtest/gtest.h>

namespace rotavex {
namespace {

// Places the arm at known numbers so that the tests can state results exactly. The tip is not set
// here; tests in which the arm changes length around it set it themselves to (230, 100), which is
// the pivot plus the radius of 30.
struct Input : ::testing::Test, testing::GameFixture {
    Input()
    {
        G.Play.PivotX = 200;
        G.Play.PivotY = 100;
        G.Play.ArmRadius = 30;
    }
    // A game in progress: Start disabled, alive, not paused.
    void InGame()
    {
        // An enabled Start entry means that no game is running, and the mouse button handler
        // relies on it.
        G.Ui.Menus.mnuStart.Enabled = false;
        G.Play.IsDead = false;
    }
};

TEST_F(Input, KeyPressMovesAtOnceAndHolds)
{
    ChooseKeyboard(G);
    struct Case {
        int Key, DeltaX, DeltaY;
        bool PlayState::*Held;
    };
    const Case cases[] = {{KeyLeft, -7, 0, &PlayState::LeftHeld},
                          {KeyUp, 0, -7, &PlayState::UpHeld},
                          {KeyRight, 7, 0, &PlayState::RightHeld},
                          {KeyDown, 0, 7, &PlayState::DownHeld}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        // Back to the same place for each key, so the 7 pixel steps do not add up across cases.
        G.Play.PivotX = 200;
        G.Play.PivotY = 100;
        // The step happens in the handler itself; no frame has run yet.
        OnKeyDown(G, c.Key);
        EXPECT_EQ(G.Play.PivotX, 200 + c.DeltaX);
        EXPECT_EQ(G.Play.PivotY, 100 + c.DeltaY);
        EXPECT_TRUE(G.Play.*c.Held);
        OnKeyUp(G, c.Key);
        EXPECT_FALSE(G.Play.*c.Held);
    }
}

TEST_F(Input, LengthKeysChangeTheArmAroundTheTip)
{
    ChooseKeyboard(G);
    G.Play.TipX = 230;
    G.Play.TipY = 100; // angle 0: the pivot is left of the tip
    // The tip stays and the pivot gives way: 30 + 5 = 35, and 230 - 35 = 195. Shrinking by 5
    // afterwards brings it back to 230 - 30 = 200.
    OnKeyDown(G, KeyZ);
    EXPECT_EQ(G.Play.ArmRadius, 35);
    EXPECT_EQ(G.Play.PivotX, 195);
    EXPECT_TRUE(G.Play.GrowHeld);
    OnKeyDown(G, KeyX);
    EXPECT_EQ(G.Play.ArmRadius, 30);
    EXPECT_EQ(G.Play.PivotX, 200);
    EXPECT_TRUE(G.Play.ShrinkHeld);
}

// Presses and releases are guarded differently on purpose: the right press must change nothing,
// while the left release must still clear its flag in each of the three states.
TEST_F(Input, PressesAreIgnoredWhileDeadPausedOrInMouseModeButReleasesEndTheHold)
{
    struct Case {
        const char* What;
        bool Dead, Paused, Keyboard;
    };
    const Case cases[] = {{"dead", true, false, true},
                          {"paused", false, true, true},
                          {"mouse mode", false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Keyboard ? ChooseKeyboard(G) : ChooseMouse(G);
        G.Play.IsDead = c.Dead;
        G.Ui.Menus.mnuPause.Checked = c.Paused;
        G.Play.LeftHeld = true; // held from before
        OnKeyDown(G, KeyRight);
        OnKeyUp(G, KeyLeft);
        EXPECT_EQ(G.Play.PivotX, 200);
        EXPECT_FALSE(G.Play.RightHeld);
        // A key released meanwhile would otherwise steer the next keyboard game by itself.
        EXPECT_FALSE(G.Play.LeftHeld);
    }
}

TEST_F(Input, KeysWorkBetweenGamesWhileAlive)
{
    ChooseKeyboard(G); // no game yet: Start disabled, not dead
    OnKeyDown(G, KeyDown);
    EXPECT_EQ(G.Play.PivotY, 107);
}

TEST_F(Input, HeldLengthKeyUndoesTheFramesArrowMoves)
{
    G.Play.TipX = 230;
    G.Play.TipY = 100;
    G.Play.RightHeld = G.Play.DownHeld = true;
    ApplyHeldKeys(G);
    EXPECT_EQ(G.Play.PivotX, 207);
    EXPECT_EQ(G.Play.PivotY, 107);
    // The right and down keys are still held, so this call starts from (207, 107) and the arrows
    // alone would reach (214, 114). The length change then sets the pivot from the tip, 230 - 35 =
    // 195 and 100.
    G.Play.GrowHeld = true;
    ApplyHeldKeys(G);
    EXPECT_EQ(G.Play.ArmRadius, 35);
    EXPECT_EQ(G.Play.PivotX, 195); // placed from the tip: the arrow moves are lost
    EXPECT_EQ(G.Play.PivotY, 100);
}

TEST_F(Input, MouseButtonsActOnlyDuringAGame)
{
    InGame();
    // A length below the minimum of 5 tells the buttons apart: the left one adds 5 and gives 8,
    // while the right one ends at 5 instead of going under it.
    G.Play.ArmRadius = 3;
    OnMouseDown(G, ButtonLeft);
    EXPECT_EQ(G.Play.ArmRadius, 8);
    EXPECT_EQ(G.Play.MouseButtonState, 1);
    G.Play.ArmRadius = 3;
    OnMouseDown(G, ButtonRight); // the later press counts
    EXPECT_EQ(G.Play.ArmRadius, 5);
    EXPECT_EQ(G.Play.MouseButtonState, 2);
    OnMouseDown(G, 4); // any other button: nothing
    EXPECT_EQ(G.Play.MouseButtonState, 2);
    OnMouseUp(G);
    EXPECT_EQ(G.Play.MouseButtonState, 0);

    struct Case {
        const char* What;
        bool StartEnabled, Dead, Paused, Mouse;
    };
    // Each row breaks exactly one condition of a running mouse game, so every guard is tested by
    // itself.
    const Case ignored[] = {{"Start enabled", true, false, false, true},
                            {"dead", false, true, false, true},
                            {"paused", false, false, true, true},
                            {"keyboard mode", false, false, false, false}};
    for (const Case& c : ignored) {
        SCOPED_TRACE(c.What);
        G.Ui.Menus.mnuStart.Enabled = c.StartEnabled;
        G.Play.IsDead = c.Dead;
        G.Ui.Menus.mnuPause.Checked = c.Paused;
        c.Mouse ? ChooseMouse(G) : ChooseKeyboard(G);
        G.Play.ArmRadius = 30;
        OnMouseDown(G, ButtonLeft);
        EXPECT_EQ(G.Play.ArmRadius, 30);
        EXPECT_EQ(G.Play.MouseButtonState, 0);
    }
    // Keyboard mode is still set from the last case, so this release arrives where a press would
    // be ignored.
    G.Play.MouseButtonState = 2;
    OnMouseUp(G); // always, whatever the mode or state
    EXPECT_EQ(G.Play.MouseButtonState, 0);
}

TEST_F(Input, PivotFollowsTheCursorClampedToTenPixels)
{
    struct Case {
        int MoveX, MoveY, PivotDeltaX, PivotDeltaY;
    };
    // Each axis is limited on its own: (25, -4) becomes (10, -4), without scaling the other axis.
    // A move of 10 passes unchanged and 11 is cut to 10.
    const Case cases[] = {
        {25, -4, 10, -4}, {10, -10, 10, -10}, {11, -11, 10, -10}, {0, 0, 0, 0}, {-3, 30, -3, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.MoveX << "," << c.MoveY);
        G.Play.PivotX = 200;
        G.Play.PivotY = 100;
        // The move is the cursor's distance from this home point. Putting the cursor back
        // afterwards makes the next frame measure only new movement; the part cut off by the limit
        // is dropped, not carried over.
        G.Play.CursorHome = {300, 300};
        Cursor.Position = {300 + c.MoveX, 300 + c.MoveY};
        ApplyMouseInput(G);
        EXPECT_EQ(G.Play.PivotX, 200 + c.PivotDeltaX);
        EXPECT_EQ(G.Play.PivotY, 100 + c.PivotDeltaY);
        EXPECT_EQ(Cursor.Position, (ScreenPoint{300, 300})); // put back home
    }
}

TEST_F(Input, HeldButtonChangesLengthBeforeTheMove)
{
    G.Play.TipX = 230;
    G.Play.TipY = 100;
    // The length step runs first and sets the pivot to 230 - 35 = 195; the cursor move of 5 is
    // then added. In the opposite order the move would be lost, as it is with the arrow keys.
    G.Play.MouseButtonState = 1;
    G.Play.CursorHome = {300, 300};
    Cursor.Position = {305, 300};
    ApplyMouseInput(G);
    EXPECT_EQ(G.Play.ArmRadius, 35);
    EXPECT_EQ(G.Play.PivotX, 195 + 5); // unlike the keys, the move still applies
}

TEST_F(Input, CaptureHoldsTheHiddenCursorAtTheWindowCentre)
{
    CaptureCursor(G); // mouse mode is the default
    EXPECT_EQ(Cursor.Moves.back(), (ScreenPoint{227, 192}));
    EXPECT_EQ(G.Play.CursorHome, (ScreenPoint{227, 192}));
    EXPECT_FALSE(Cursor.Visible);

    // Home must be where the cursor really landed, not the centre that was asked for. Otherwise a
    // still hand would read as a move of (200 - 227, 150 - 192) = (-27, -42) and push the pivot by
    // the limit in each frame.
    Cursor.Limit = ScreenPoint{200, 150}; // the system keeps the cursor on its screen
    CaptureCursor(G);
    EXPECT_EQ(G.Play.CursorHome, (ScreenPoint{200, 150}));

    ReleaseCursor(G);
    ReleaseCursor(G); // a second release leaves it visible
    EXPECT_TRUE(Cursor.Visible);
}

TEST_F(Input, CursorIsLeftAloneInKeyboardMode)
{
    // The fixture starts in mouse mode, so keyboard mode has to be chosen before the capture for
    // it to do nothing.
    ChooseKeyboard(G);
    CaptureCursor(G);
    EXPECT_TRUE(Cursor.Moves.empty());
    EXPECT_TRUE(Cursor.Visible);
}

} // namespace
} // namespace rotavex
