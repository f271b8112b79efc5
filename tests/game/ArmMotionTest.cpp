// SPDX-License-Identifier: GPL-3.0-or-later
// The arm's geometry: tip, pivot, length, angle and the cell under the tip.
#include "game/PlayState.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace rotavex {
namespace {

// Exercises the arm's geometry functions on a bare PlayState, without a window, a loaded stage or
// a frame loop. The tests set just the fields a function reads, call it and compare the result
// with worked values. Tip and pivot determine each other through length and angle: ComputeTip goes
// from pivot to tip, ChangeArmLength from tip back to pivot. The later tests cover turning and
// then the lookup of the tip's position in the field and its grid.
TEST(ArmMotion, TipLiesAtTheEndOfTheArm)
{
    struct Case {
        float Angle;
        int ExpectedX, ExpectedY;
    };
    // Y grows downward, so a quarter turn puts the tip above the pivot: 100 - 30 = 70.
    const Case cases[] = {{0.0f, 230, 100}, {1.5707964f, 200, 70}, {3.1415927f, 170, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Angle);
        PlayState play;
        play.PivotX = 200;
        play.PivotY = 100;
        play.ArmRadius = 30;
        play.ArmAngle = c.Angle;
        ComputeTip(play);
        EXPECT_EQ(play.TipX, c.ExpectedX);
        EXPECT_EQ(play.TipY, c.ExpectedY);
    }
}

TEST(ArmMotion, LengthChangeKeepsTheTipAndMovesThePivot)
{
    PlayState play;
    play.ArmAngle = 1.5707964f; // tip straight above the pivot
    play.TipX = 200;
    play.TipY = 70;
    play.ArmRadius = 30;
    // The tip stays at (200, 70), so the pivot has to move away from it: 70 + 35 = 105.
    ChangeArmLength(play, +5);
    EXPECT_EQ(play.ArmRadius, 35);
    EXPECT_EQ(play.PivotX, 200);
    EXPECT_EQ(play.PivotY, 105);
}

TEST(ArmMotion, ShorteningFloorsOnlyResultsOfZeroOrLess)
{
    struct Case {
        int Length, Delta, Expected;
    };
    // The value 5 replaces a result of zero or less and is not a general minimum: 7 - 5 stays 2,
    // while 2 - 5 = -3 becomes 5. At the other end the sum stops at INT32_MAX.
    const Case cases[] = {{5, -5, 5},
                          {7, -5, 2},
                          {2, -5, 5},
                          {3, +5, 8},
                          {3, -5, 5},
                          {10, -5, 5},
                          {INT32_MAX - 2, +5, INT32_MAX}}; // no overflow
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Length);
        PlayState play;
        play.ArmRadius = c.Length;
        ChangeArmLength(play, c.Delta);
        EXPECT_EQ(play.ArmRadius, c.Expected);
    }
}

TEST(ArmMotion, StepsAreTheSinglePrecisionConstants)
{
    // Bit patterns are compared because the angle is a running sum, where a difference in the last
    // place would add up over a turn. The first two patterns differ by one in the exponent, which
    // makes the slow step exactly half the normal one.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(NormalTurnStep), 0x3E32B8BAu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(SlowTurnStep), 0x3DB2B8BAu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(FullTurn), 0x40C90FD1u);
}

TEST(ArmMotion, OneTurnTakesThirtySixFramesAndWrapsToExactlyZero)
{
    PlayState play;
    for (int frame = 1; frame < 36; ++frame) {
        AdvanceAngle(play);
        ASSERT_GT(play.ArmAngle, 0.0f) << frame;
    }
    // 35 steps of 10 degrees make 350 degrees, about 6.1086 radians.
    EXPECT_FLOAT_EQ(play.ArmAngle, 6.1086497f);
    AdvanceAngle(play);
    // Exact equality is meant: the wrap leaves no rounding remainder that would drift from turn to
    // turn.
    EXPECT_EQ(play.ArmAngle, 0.0f);
}

TEST(ArmMotion, SlowTurningTakesSeventyTwoFrames)
{
    PlayState play;
    // Far more slow frames than one turn needs, so the speed cannot change midway.
    play.SlowFrames = 1000;
    int frames = 0;
    do {
        AdvanceAngle(play);
        // The limit of 200 ends the loop even if the angle never came back to exactly zero.
        ++frames;
    } while (play.ArmAngle != 0.0f && frames < 200);
    EXPECT_EQ(frames, 72);
}

TEST(ArmMotion, LastSlowFrameIsReportedOnce)
{
    PlayState play;
    play.SlowFrames = 1;
    // The frame that uses up the count returns true and still turns by the slow step; the normal
    // step begins with the next call.
    EXPECT_TRUE(AdvanceAngle(play));
    EXPECT_EQ(play.SlowFrames, 0);
    EXPECT_FLOAT_EQ(play.ArmAngle, SlowTurnStep);
    EXPECT_FALSE(AdvanceAngle(play));
    EXPECT_FLOAT_EQ(play.ArmAngle, SlowTurnStep + NormalTurnStep);
}

TEST(ArmMotion, FieldExcludesItsLeftColumnAndTopRow)
{
    struct Case {
        int X, Y;
        bool Inside;
    };
    // The accepted range is 105 to 433 across and 1 to 289 down, tested on both sides of each
    // edge.
    const Case cases[] = {{104, 100, false}, {105, 100, true}, {433, 289, true},  {434, 100, false},
                          {200, 0, false},   {200, 1, true},   {200, 290, false}, {-5, -5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.X << "," << c.Y);
        PlayState play;
        play.TipX = c.X;
        play.TipY = c.Y;
        EXPECT_EQ(TipInField(play), c.Inside);
    }
}

TEST(ArmMotion, CellUnderTipFollowsTheCellSize)
{
    struct Case {
        int BlockSize, X, Y, Row, Column;
    };
    // Column is (X - 104) / size and row is Y / size, both rounded down. For size 5 at (433, 289)
    // that is 329 / 5 = 65 and 289 / 5 = 57. The excluded left column and top row still count
    // towards the first cell, so X = 114 is already column 1 at size 10.
    const Case cases[] = {{10, 105, 1, 0, 0}, {10, 114, 10, 1, 1},   {10, 433, 289, 28, 32},
                          {5, 105, 1, 0, 0},  {5, 433, 289, 57, 65}, {5, 108, 4, 0, 0},
                          {5, 109, 5, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.BlockSize << ": " << c.X << "," << c.Y);
        StageSettings stage;
        stage.BlockSize = c.BlockSize;
        StageGrid map{};
        // The mark sits only in the expected cell, so a lookup one row or column off does not
        // return 7.
        map.Cell(c.Row, c.Column) = 7;
        PlayState play;
        play.TipX = c.X;
        play.TipY = c.Y;
        EXPECT_EQ(CellUnderTip(play, stage, map), 7);
    }
}

} // namespace
} // namespace rotavex
