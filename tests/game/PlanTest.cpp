// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Plan.h"

#include "fakes/TempDir.h"

#include <gtest/gtest.h>

namespace rotavex::testing {
namespace {

// The frames cover no key, one key, pairs and all six keys (63 is written "UDLRZX"). The set name
// has characters outside ASCII, so the round trips also show that they come through unchanged.
Plan SamplePlan()
{
    Plan plan;
    plan.SetFileName = "ステージ set.sts";
    plan.Stage = 3;
    plan.Difficulty = Difficulty::Easy;
    plan.Score = 283;
    plan.Frames = {0, HeldLeft, HeldUp | HeldLeft, HeldGrow, HeldShrink | HeldRight, 63};
    return plan;
}

TEST(PlanText, EveryHeldKeySetSurvivesItsText)
{
    // Walks every bit pattern, including pairs of opposite keys such as left with right, which the
    // text must carry as well.
    for (int keys = 0; keys < HeldKeyCombinations; ++keys) {
        const std::string text = HeldKeysText(static_cast<HeldKeys>(keys));
        EXPECT_EQ(HeldKeysFromText(text), keys) << text;
    }
    // The empty set has a mark of its own, so a frame without keys is still a visible line.
    EXPECT_EQ(HeldKeysText(0), "-");
    // The writer uses the fixed order U, D, L, R, Z, X whatever the order of the flags, while the
    // reader takes the letters in any order, as "LU" shows.
    EXPECT_EQ(HeldKeysText(HeldRight | HeldUp | HeldGrow), "URZ");
    EXPECT_EQ(HeldKeysFromText("LU"), HeldUp | HeldLeft);
}

TEST(PlanText, RoundTripKeepsEveryField)
{
    const Plan plan = SamplePlan();
    const std::string text = PlanToText(plan);
    // Comparing the exact text as well as the round trip catches a change made alike in writer and
    // reader, which would still read back equal but no longer match plan files already saved.
    EXPECT_EQ(text, "rotavex-plan 1\nset: ステージ set.sts\nstage: 3\ndifficulty: easy\n"
                    "frames: 6\nscore: 283\n---\n-\nL\nUL\nZ\nRX\nUDLRZX\n");
    std::string problem;
    const auto read = PlanFromText(text, problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(*read, plan);
}

TEST(PlanText, ASetNameWithALineBreakOrCrIsWrittenAsOneLineThatReadsBack)
{
    const struct {
        std::string Name, Written;
    } cases[] = {
        {"a\rb.sts", "a?b.sts"}, {"a.sts\r", "a.sts?"}, {"\r", "?"}, {"a\r\n.sts", "a??.sts"}};
    for (const auto& c : cases) {
        Plan plan = SamplePlan();
        plan.SetFileName = c.Name;
        std::string problem;
        const auto read = PlanFromText(PlanToText(plan), problem);
        ASSERT_TRUE(read) << problem;
        EXPECT_EQ(read->SetFileName, c.Written);
        EXPECT_EQ(PlanToText(*read), PlanToText(plan));
    }
}

TEST(PlanText, ReadsCrLfAndComments)
{
    // Comment lines may stand before the version line and between frames. They are not counted:
    // "frames: 2" matches "-" and "Z" although three lines follow the "---".
    std::string problem;
    const auto plan = PlanFromText("# made by hand\r\nrotavex-plan 1\r\nset: a.sts\r\nstage: 1\r\n"
                                   "difficulty: hard\r\nframes: 2\r\nscore: -4\r\n---\r\n"
                                   "# turn\r\n-\r\nZ\r\n",
                                   problem);
    ASSERT_TRUE(plan) << problem;
    EXPECT_EQ(plan->Difficulty, Difficulty::Hard);
    EXPECT_EQ(plan->Score, -4);
    EXPECT_EQ(plan->Frames, (std::vector<HeldKeys>{0, HeldGrow}));
}

TEST(PlanText, DamagedPlansAreRefusedWithTheLine)
{
    const std::string header = "rotavex-plan 1\nset: a.sts\nstage: 1\ndifficulty: normal\n";
    const struct {
        std::string Text;
        std::string Problem;
    } cases[] = {
        {"", "empty"},
        {"plan\n", "line 1 is not \"rotavex-plan 1\""},
        {header + "frames: 2\nscore: 5\n---\n-\n", "gives 2 frames but 1 frame lines follow"},
        {header + "frames: 1\nscore: 5\n---\n-\nL\n", "line 9: more frame lines"},
        {header + "frames: 1\nscore: 5\n---\nQ\n", "line 8 \"Q\" is not a set of held keys"},
        {header + "frames: 1\nscore: 5\n---\nLL\n", "is not a set of held keys"},
        {header + "frames: 1\nscore: 5\n", "does not end with a \"---\" line"},
        {header + "frames: 1\n---\n-\n", "lacks one of"},
        {header + "frames: 0\nscore: 5\n---\n", "bad frames \"0\""},
        {header + "frames: 99999999999\nscore: 5\n---\n", "bad frames"},
        {"rotavex-plan 1\nstage: 0\n", "bad stage \"0\""},
        {"rotavex-plan 1\ndifficulty: insane\n", "bad difficulty"},
        {"rotavex-plan 1\ncolour: red\n", "unknown header item \"colour\""},
        // A CR left before the line end would be lost on the way back.
        {"rotavex-plan 1\nset: a.sts\r\r\n", "bad set"},
        {"rotavex-plan 1\nset: a\rb.sts\n", "bad set"},
        {"rotavex-plan 1\nstage 1\n", "is not \"name: value\""},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(PlanFromText(c.Text, problem)) << c.Text;
        EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
    }
}

// Adds a run record to the sample plan. Stage, difficulty and score stay the same for both input
// modes; only the frames differ.
Plan SampleRun(InputMode input)
{
    Plan run = SamplePlan();
    RunRecord record;
    record.Input = input;
    record.Fps = 30;
    record.StageHash = "0123456789abcdef";
    record.StartPivot = {259, 145};
    // A negative coordinate, so that the sign has to survive the text.
    record.StartTip = {-3, 0};
    record.StartHeld = HeldLeft;
    record.StartButton = 2;
    record.End = RunEnd::Abort;
    if (input == InputMode::Keyboard) {
        // Left held from before Start, then pressed again (a repeat); Z pressed before L.
        record.Frames = {{"LL", {}, 0}, {}, {"ZL", {}, 0}, {}, {"RX", {}, 0}, {}};
    } else {
        // A mouse frame line has no place for held keys, so they must be empty here; otherwise the
        // run read back would differ from this one.
        run.Frames.assign(6, 0);
        // Each entry gives the presses, the cursor move and the button state: {"1", {10, -10}, 1}
        // is written as "10 -10 1 +1". Moves of 10 and -10 are the largest the reader accepts.
        record.Frames = {{"", {0, 0}, 2},   {"1", {10, -10}, 1}, {"", {-3, 4}, 1},
                         {"21", {1, 0}, 1}, {"", {0, 0}, 0},     {"2", {-10, 10}, 2}};
    }
    // The presence of a record makes the writer choose "rotavex-plan 2" and add the run's header
    // items.
    run.Run = record;
    return run;
}

TEST(RunText, RoundTripKeepsEveryFieldInBothModes)
{
    // Presses after the "+" keep their order and repeats, unlike the held set before it: "ZL"
    // stays "ZL" and "LL" stays two presses, while a held set is always put in its fixed order.
    const struct {
        InputMode Input;
        std::string Frames;
    } cases[] = {
        {InputMode::Keyboard, "- +LL\nL\nUL +ZL\nZ\nRX +RX\nUDLRZX\n"},
        {InputMode::Mouse, "0 0 2\n10 -10 1 +1\n-3 4 1\n1 0 1 +21\n0 0 0\n-10 10 2 +2\n"},
    };
    for (const auto& c : cases) {
        const Plan run = SampleRun(c.Input);
        const std::string text = PlanToText(run);
        EXPECT_EQ(text, "rotavex-plan 2\nset: ステージ set.sts\nstage: 3\ndifficulty: easy\n"
                        "input: " +
                            std::string(c.Input == InputMode::Mouse ? "mouse" : "keyboard") +
                            "\nfps: 30\nstage-hash: 0123456789abcdef\nstart: 259 145 -3 0\n"
                            "held: L\nbutton: 2\nend: abort\nframes: 6\nscore: 283\n---\n" +
                            c.Frames);
        std::string problem;
        const auto read = PlanFromText(text, problem);
        ASSERT_TRUE(read) << problem;
        EXPECT_EQ(*read, run);
    }
}

TEST(RunText, DamagedRunsAreRefusedWithTheLine)
{
    const std::string head = "rotavex-plan 2\nset: a.sts\nstage: 1\ndifficulty: normal\n"
                             "fps: 10\nstage-hash: 0123456789abcdef\nstart: 1 2 3 4\n"
                             "held: -\nbutton: 0\nend: goal\nframes: 1\nscore: 5\n";
    const std::string keyboard = head + "input: keyboard\n---\n";
    const std::string mouse = head + "input: mouse\n---\n";
    // The hash must be 16 lowercase hex digits. A keyboard frame is a held set, optionally
    // followed by one space and a single "+" group that is not empty. A mouse frame needs two
    // moves from -10 to 10 and a button from 0 to 2, and its presses may name only buttons 1 and
    // 2.
    const struct {
        std::string Text;
        std::string Problem;
    } cases[] = {
        {"rotavex-plan 3\n", "line 1 is not \"rotavex-plan 1\" or \"rotavex-plan 2\""},
        // A plan has none of a run's items, and a run needs all of them.
        {"rotavex-plan 1\ninput: mouse\n", "unknown header item \"input\""},
        {head + "---\n-\n", "lacks one of set, stage, difficulty, frames, score, input, fps"},
        {"rotavex-plan 2\nfps: 7\n", "bad fps \"7\""},
        {"rotavex-plan 2\nstage-hash: 0123456789ABCDEF\n", "bad stage-hash"},
        {"rotavex-plan 2\nstage-hash: 0123\n", "bad stage-hash"},
        {"rotavex-plan 2\nstart: 1 2 3\n", "bad start \"1 2 3\""},
        {"rotavex-plan 2\nstart: 1 2 3 x\n", "bad start"},
        {"rotavex-plan 2\nbutton: 3\n", "bad button \"3\""},
        {"rotavex-plan 2\nend: won\n", "bad end \"won\""},
        {"rotavex-plan 2\ninput: joystick\n", "bad input"},
        {keyboard + "L +Q\n", "line 15 \"L +Q\" is not a keyboard frame"},
        {keyboard + "L +\n", "is not a keyboard frame"},
        {keyboard + "L  +L\n", "is not a keyboard frame"},
        {keyboard + "L +L +L\n", "is not a keyboard frame"},
        {keyboard + "0 0 0\n", "is not a keyboard frame"},
        {mouse + "11 0 0\n", "\"11 0 0\" is not a mouse frame"},
        {mouse + "0 -11 0\n", "is not a mouse frame"},
        {mouse + "0 0 3\n", "is not a mouse frame"},
        {mouse + "0 0 1 +3\n", "is not a mouse frame"},
        {mouse + "0 0\n", "is not a mouse frame"},
        {mouse + "L\n", "is not a mouse frame"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(PlanFromText(c.Text, problem)) << c.Text;
        EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
    }
    // The same header with a sound frame line reads.
    std::string problem;
    // Shows that both headers are complete, so the refusals above come from the frame lines and
    // not from the header.
    EXPECT_TRUE(PlanFromText(mouse + "0 0 1 +1\n", problem)) << problem;
    EXPECT_TRUE(PlanFromText(keyboard + "L +L\n", problem)) << problem;
}

TEST(PlanFile, WrittenPlanReadsBackAndAMissingOneIsNamed)
{
    TempDir dir;
    std::string problem;
    // The later checks need this file, so a failed write ends the test here with its reason.
    ASSERT_TRUE(WritePlanFile(dir.Path() + "p.plan", SamplePlan(), problem)) << problem;
    const auto plan = ReadPlanFile(dir.Path() + "p.plan", problem);
    ASSERT_TRUE(plan) << problem;
    EXPECT_EQ(*plan, SamplePlan());

    EXPECT_FALSE(ReadPlanFile(dir.Path() + "none.plan", problem));
    EXPECT_NE(problem.find("none.plan\" does not exist"), std::string::npos) << problem;
    dir.Write("bad.plan", "rotavex-plan 1\nframes: x\n");
    EXPECT_FALSE(ReadPlanFile(dir.Path() + "bad.plan", problem));
    EXPECT_NE(problem.find("bad.plan\" is damaged: line 2: bad frames"), std::string::npos)
        << problem;
}

} // namespace
} // namespace rotavex::testing
