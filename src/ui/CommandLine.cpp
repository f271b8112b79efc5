// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

namespace rotavex {

namespace {

const QString Usage =
    QStringLiteral("usage: rotavex [--lang en|ja] [--replay PLAN | --stage N] [STAGESET.sts]\n"
                   "       rotavex --help | --version\n");

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "An arcade maze game: steer a turning arm through the mazes of a stage set."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption language(QStringLiteral("lang"),
                                      QStringLiteral("The language of menus and panel for this "
                                                     "run: en (English) or ja (Japanese)."),
                                      QStringLiteral("en|ja"));
    const QCommandLineOption replay(QStringLiteral("replay"),
                                    QStringLiteral("Plays a recorded run, or a plan written by "
                                                   "rotavex-solve, on its stage of STAGESET.sts "
                                                   "in the window."),
                                    QStringLiteral("PLAN"));
    const QCommandLineOption stage(QStringLiteral("stage"),
                                   QStringLiteral("Goes to stage N of STAGESET.sts at start-up."),
                                   QStringLiteral("N"));
    parser.addOption(language);
    parser.addOption(replay);
    parser.addOption(stage);
    parser.addPositionalArgument(QStringLiteral("STAGESET.sts"),
                                 QStringLiteral("The stage set to load at start-up."));

    CommandLine line;
    const auto refuse = [&line](const QString& problem) {
        line.Action = CommandAction::Refuse;
        line.Text = QStringLiteral("rotavex: ") + problem + QStringLiteral("\n") + Usage;
        return line;
    };
    if (!parser.parse(arguments)) return refuse(parser.errorText());
    if (parser.isSet(help)) {
        line.Action = CommandAction::Help;
        line.Text = parser.helpText();
        return line;
    }
    if (parser.isSet(version)) {
        line.Action = CommandAction::Version;
        line.Text = QStringLiteral("rotavex ") + QCoreApplication::applicationVersion() +
                    QStringLiteral("\n");
        return line;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) return refuse(QStringLiteral("only one stage set can be given"));
    // The launcher names the player's copy of the bundled set, played when no set is named.
    line.StageSet =
        positional.isEmpty() ? qEnvironmentVariable("ROTAVEX_DEFAULT_SET") : positional.first();
    if (parser.isSet(language)) {
        line.Language = parser.value(language);
        if (line.Language != QStringLiteral("en") && line.Language != QStringLiteral("ja"))
            return refuse(QStringLiteral("--lang takes en or ja, not \"%1\"").arg(line.Language));
    }
    if (parser.isSet(replay)) {
        line.Plan = parser.value(replay);
        if (line.StageSet.isEmpty())
            return refuse(QStringLiteral("--replay needs the plan's stage set"));
    }
    if (parser.isSet(stage)) {
        bool number = false;
        line.Stage = parser.value(stage).toInt(&number);
        if (!number || line.Stage < 1) {
            return refuse(QStringLiteral("--stage takes a stage number from 1, not \"%1\"")
                              .arg(parser.value(stage)));
        }
        if (line.StageSet.isEmpty()) return refuse(QStringLiteral("--stage needs a stage set"));
        if (!line.Plan.isEmpty())
            return refuse(QStringLiteral("--stage cannot go with --replay: the plan names its "
                                         "stage"));
    }
    return line;
}

bool AsksForHelpOrVersion(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0) return false;
        for (const char* option : {"-h", "--help", "-?", "-v", "--version"}) {
            if (std::strcmp(argument, option) == 0) return true;
        }
    }
    return false;
}

} // namespace rotavex
