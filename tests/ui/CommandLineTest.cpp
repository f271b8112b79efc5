// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: what it runs, and what it refuses with the usage.
#include "ui/CommandLine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace rotavex {
namespace {

using Action = CommandAction;

TEST(CommandLineTest, OptionsAndTheStageSetAreRead)
{
    struct Case {
        QStringList Arguments;
        QString StageSet, Plan, Language;
    };
    const Case cases[] = {
        {{}, {}, {}, {}},
        {{"set.sts"}, "set.sts", {}, {}},
        {{"--lang", "en", "set.sts"}, "set.sts", {}, "en"},
        {{"--lang=ja"}, {}, {}, "ja"},
        {{"--replay", "a.plan", "set.sts"}, "set.sts", "a.plan", {}},
        {{"set.sts", "--replay", "a.plan", "--lang", "en"}, "set.sts", "a.plan", "en"},
        {{"--", "-odd name.sts"}, "-odd name.sts", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(QStringList{"rotavex"} + c.Arguments);
        EXPECT_EQ(line.Action, Action::Run) << line.Text.toStdString();
        EXPECT_EQ(line.StageSet, c.StageSet);
        EXPECT_EQ(line.Plan, c.Plan);
        EXPECT_EQ(line.Language, c.Language);
    }
}

TEST(CommandLineTest, TheLaunchersSetGoesWithOptionsUnlessASetIsNamed)
{
    qputenv("ROTAVEX_DEFAULT_SET", "/data/rotavex/rotavex.sts");
    struct Case {
        QStringList Arguments;
        QString StageSet;
    };
    const Case cases[] = {
        {{}, "/data/rotavex/rotavex.sts"},
        {{"--lang", "en"}, "/data/rotavex/rotavex.sts"},
        {{"--stage", "3"}, "/data/rotavex/rotavex.sts"},
        {{"--replay", "a.run"}, "/data/rotavex/rotavex.sts"},
        {{"--stage", "3", "mine.sts"}, "mine.sts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(QStringList{"rotavex"} + c.Arguments);
        EXPECT_EQ(line.Action, Action::Run) << line.Text.toStdString();
        EXPECT_EQ(line.StageSet, c.StageSet);
    }
    qunsetenv("ROTAVEX_DEFAULT_SET");
}

TEST(CommandLineTest, HelpVersionAndMistakes)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.5"));
    struct Case {
        QStringList Arguments;
        Action Expected;
        const char* InText;
    };
    const Case cases[] = {
        {{"--help"}, Action::Help, "--replay <PLAN>"},
        {{"-h", "set.sts"}, Action::Help, "--lang <en|ja>"},
        {{"--version"}, Action::Version, "rotavex 1.5\n"},
        {{"--bogus"}, Action::Refuse, "Unknown option 'bogus'"},
        {{"a.sts", "b.sts"}, Action::Refuse, "only one stage set"},
        {{"--lang", "fr"}, Action::Refuse, "--lang takes en or ja"},
        {{"--lang"}, Action::Refuse, "Missing value after '--lang'"},
        {{"--replay", "a.plan"}, Action::Refuse, "needs the plan's stage set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(QStringList{"rotavex"} + c.Arguments);
        EXPECT_EQ(line.Action, c.Expected);
        EXPECT_TRUE(line.Text.contains(QString::fromUtf8(c.InText))) << line.Text.toStdString();
        if (c.Expected == Action::Refuse) {
            EXPECT_TRUE(line.Text.contains(QStringLiteral("usage: rotavex")));
        }
    }
}

TEST(CommandLineTest, StageNumbersAreReadAndBadOnesRefused)
{
    struct Case {
        QStringList Arguments;
        Action Expected;
        int Stage;
        const char* InText;
    };
    const Case cases[] = {
        {{"--stage", "3", "set.sts"}, Action::Run, 3, ""},
        {{"set.sts", "--stage=12"}, Action::Run, 12, ""},
        {{"--stage", "0", "set.sts"}, Action::Refuse, 0, "from 1, not \"0\""},
        {{"--stage", "-2", "set.sts"}, Action::Refuse, 0, "from 1, not \"-2\""},
        {{"--stage", "two", "set.sts"}, Action::Refuse, 0, "from 1, not \"two\""},
        {{"--stage", "2"}, Action::Refuse, 2, "--stage needs a stage set"},
        {{"--stage", "2", "--replay", "a.plan", "set.sts"}, Action::Refuse, 2, "the plan names"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(QStringList{"rotavex"} + c.Arguments);
        EXPECT_EQ(line.Action, c.Expected) << line.Text.toStdString();
        if (c.Expected == Action::Run) {
            EXPECT_EQ(line.Stage, c.Stage);
        }
        EXPECT_TRUE(line.Text.contains(QString::fromUtf8(c.InText))) << line.Text.toStdString();
    }
}

TEST(CommandLineTest, HelpAndVersionAreSeenBeforeTheWindowSystem)
{
    struct Case {
        std::vector<const char*> Arguments;
        bool Asks;
    };
    const Case cases[] = {
        {{"rotavex", "--help"}, true},    {{"rotavex", "set.sts", "-v"}, true},
        {{"rotavex", "--version"}, true}, {{"rotavex", "set.sts"}, false},
        {{"rotavex", "--", "-h"}, false}, {{"rotavex", "--lang", "en"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsksForHelpOrVersion(static_cast<int>(c.Arguments.size()), c.Arguments.data()),
                  c.Asks)
            << c.Arguments.back();
    }
}

} // namespace
} // namespace rotavex
