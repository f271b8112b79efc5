// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Plan.h"

#include "fakes/TempDir.h"

#include <gtest/gtest.h>

namespace rotavex::testing {
namespace {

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
    for (int keys = 0; keys < HeldKeyCombinations; ++keys) {
        const std::string text = HeldKeysText(static_cast<HeldKeys>(keys));
        EXPECT_EQ(HeldKeysFromText(text), keys) << text;
    }
    EXPECT_EQ(HeldKeysText(0), "-");
    EXPECT_EQ(HeldKeysText(HeldRight | HeldUp | HeldGrow), "URZ");
    EXPECT_EQ(HeldKeysFromText("LU"), HeldUp | HeldLeft);
}

TEST(PlanText, RoundTripKeepsEveryField)
{
    const Plan plan = SamplePlan();
    const std::string text = PlanToText(plan);
    EXPECT_EQ(text, "rotavex-plan 1\nset: ステージ set.sts\nstage: 3\ndifficulty: easy\n"
                    "frames: 6\nscore: 283\n---\n-\nL\nUL\nZ\nRX\nUDLRZX\n");
    std::string problem;
    const auto read = PlanFromText(text, problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(*read, plan);
}

TEST(PlanText, ReadsCrLfAndComments)
{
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
        {"rotavex-plan 1\nstage 1\n", "is not \"name: value\""},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(PlanFromText(c.Text, problem)) << c.Text;
        EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
    }
}

TEST(PlanFile, WrittenPlanReadsBackAndAMissingOneIsNamed)
{
    TempDir dir;
    std::string problem;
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
