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
    // Options may stand before or after the stage set, and a value may follow its option after a
    // blank or "=". "--" ends the options, so "-odd name.sts" is read as a file name despite its
    // dash.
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
        // The parser expects the program's name as the first argument, as in argv, so each row
        // gets it put in front.
        const CommandLine line = ParseCommandLine(QStringList{"rotavex"} + c.Arguments);
        // Text carries the reason for a refusal, which makes it the useful message when a row
        // unexpectedly does not run.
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
        {{"--help-all"}, Action::Refuse, "Unknown option 'help-all'"},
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
    // Stage numbers start at 1, so "0" is refused like "two". "-2" must be taken as the value of
    // "--stage" and not as an unknown option, or the message would be a different one.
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
        // Stage is compared for accepted lines only, so the numbers in the refused rows have no
        // effect on the result.
        if (c.Expected == Action::Run) {
            EXPECT_EQ(line.Stage, c.Stage);
        }
        // The rows that run have an empty InText, which every text contains, so this check passes
        // for them.
        EXPECT_TRUE(line.Text.contains(QString::fromUtf8(c.InText))) << line.Text.toStdString();
    }
}

// The command line is read before QApplication takes Qt's own options out of argv: they are
// passed over with their values, in either spelling, and hidden from the help.
TEST(CommandLineTest, QtOptionsArePassedOver)
{
    struct Case {
        QStringList Arguments;
        QString StageSet, Language;
    };
    const Case cases[] = {
        {{"-platform", "offscreen", "set.sts"}, "set.sts", {}},
        {{"--platform", "xcb", "-display", ":1", "set.sts"}, "set.sts", {}},
        {{"-name", "mine", "-qwindowtitle", "T", "--lang", "en"}, {}, "en"},
        {{"-style=fusion", "-stylesheet", "a.qss", "-reverse", "set.sts"}, "set.sts", {}},
        {{"-geometry", "+0+0", "-title", "T", "-icon", "i.png", "-session", "s1"}, {}, {}},
        {{"-platformtheme", "gtk3", "-plugin", "evdevkeyboard", "-nograb", "set.sts"},
         "set.sts",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(QStringList{"rotavex"} + c.Arguments);
        EXPECT_EQ(line.Action, Action::Run) << line.Text.toStdString();
        EXPECT_EQ(line.StageSet, c.StageSet);
        EXPECT_EQ(line.Language, c.Language);
    }
    const CommandLine help = ParseCommandLine({"rotavex", "-platform", "offscreen", "-h"});
    EXPECT_EQ(help.Action, Action::Help);
    EXPECT_FALSE(help.Text.contains(QStringLiteral("platform"))) << help.Text.toStdString();
    // A value of Qt's is never taken for the stage set, nor a mistake for one of Qt's options.
    EXPECT_EQ(ParseCommandLine({"rotavex", "-platform", "offscreen", "a.sts", "b.sts"}).Action,
              Action::Refuse);
    EXPECT_EQ(ParseCommandLine({"rotavex", "-platformx", "offscreen"}).Action, Action::Refuse);
}

TEST(CommandLineTest, TheEditorsCommandLine)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.5"));
    struct Case {
        QStringList Arguments;
        Action Expected;
        QString StageSet;
        const char* InText;
    };
    const Case cases[] = {
        {{}, Action::Run, {}, ""},
        {{"set.sts"}, Action::Run, "set.sts", ""},
        {{"-platform", "offscreen", "set.sts", "-style", "fusion"}, Action::Run, "set.sts", ""},
        {{"--help"}, Action::Help, {}, "STAGESET.sts"},
        {{"-v"}, Action::Version, {}, "rotavex-edit 1.5\n"},
        {{"--bogus"}, Action::Refuse, {}, "rotavex-edit: Unknown option 'bogus'"},
        {{"--lang", "en"}, Action::Refuse, {}, "Unknown option 'lang'"},
        {{"a.sts", "b.sts"}, Action::Refuse, {}, "only one stage set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const CommandLine line = ParseEditorCommandLine(QStringList{"rotavex-edit"} + c.Arguments);
        EXPECT_EQ(line.Action, c.Expected) << line.Text.toStdString();
        EXPECT_EQ(line.StageSet, c.StageSet);
        EXPECT_TRUE(line.Text.contains(QString::fromUtf8(c.InText))) << line.Text.toStdString();
        if (c.Expected == Action::Refuse) {
            EXPECT_TRUE(line.Text.contains(QStringLiteral("usage: rotavex-edit")));
        }
    }
}

} // namespace
} // namespace rotavex
