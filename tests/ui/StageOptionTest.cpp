// SPDX-License-Identifier: GPL-3.0-or-later
// --stage N: the set named on the command line opens at stage N, or says it has no such stage.
#include "ScreenFixture.h"

#include "fakes/StageSets.h"
#include "game/Game.h"

namespace rotavex::testing {
namespace {

using StageOption = ScreenFixture;

TEST_F(StageOption, GoesToTheStageOrSaysTheSetHasNone)
{
    Dir.Write("map.txt", MapText(LargeBlockSize, {{14, 16, '8'}}));
    const std::string path = Dir.Write(
        "two.sts", StageSetText({Stage(), Stage({{"StageName", "Second"}, {"Time", "250"}})}));
    Screen->LoadStageSetFromCommandLine(path);
    Screen->GoToStageFromCommandLine(2);
    EXPECT_EQ(Label("Stage")->text(), QStringLiteral("2"));
    EXPECT_EQ(Label("StageName")->text(), QStringLiteral("Second"));
    EXPECT_EQ(Label("RemnantTime")->text(), QStringLiteral("250"));
    EXPECT_TRUE(Action("mnuStart")->isEnabled());
    EXPECT_TRUE(BoxTexts.empty());

    Screen->GoToStageFromCommandLine(3);
    ASSERT_EQ(BoxTexts.size(), 1u);
    EXPECT_EQ(BoxTexts[0], "The stage set \"" + path + "\" has 2 stages: there is no stage 3.");
    EXPECT_EQ(Label("Stage")->text(), QStringLiteral("2")); // where it was
}

} // namespace
} // namespace rotavex::testing
