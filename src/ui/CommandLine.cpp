// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace rotavex {

namespace {

const QString Usage =
    QStringLiteral("usage: rotavex [--lang en|ja] [--replay PLAN | --stage N] [STAGESET.sts]\n"
                   "       rotavex --help | --version\n");
const QString EditorUsage = QStringLiteral("usage: rotavex-edit [STAGESET.sts]\n"
                                           "       rotavex-edit --help | --version\n");

// Help and version first, then the options QGuiApplication, QApplication and the xcb platform of
// Qt 6.4 take out of argv (with one dash or two, those with a value first): the parser passes
// over them, hidden from the help, and leaves them to Qt. The program's own options come after.
// The help option is our own: the parser's adds --help-all, whose list of Qt's options only a
// running QApplication could give.
void AddCommonOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays help on commandline options.")));
    parser.addVersionOption();
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "qwindowicon", "qwindowtitle", "session", "style", "stylesheet", "display", "geometry",
          "icon", "name", "title", "visual"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "testability", "widgetcount", "nograb", "dograb"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// The parse shared by both programs: Help or Version with their text, Refuse on a mistake in
// the options, otherwise Run, the positional arguments left to the caller.
CommandLine ParseOptions(QCommandLineParser& parser, const QStringList& arguments,
                         const QString& program, const QString& usage)
{
    CommandLine line;
    if (!parser.parse(arguments)) {
        line.Action = CommandAction::Refuse;
        line.Text =
            program + QStringLiteral(": ") + parser.errorText() + QStringLiteral("\n") + usage;
    } else if (parser.isSet(QStringLiteral("help"))) {
        line.Action = CommandAction::Help;
        line.Text = parser.helpText();
    } else if (parser.isSet(QStringLiteral("version"))) {
        line.Action = CommandAction::Version;
        line.Text = program + QStringLiteral(" ") + QCoreApplication::applicationVersion() +
                    QStringLiteral("\n");
    }
    return line;
}

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "An arcade maze game: steer a turning arm through the mazes of a stage set."));
    AddCommonOptions(parser);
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

    CommandLine line = ParseOptions(parser, arguments, QStringLiteral("rotavex"), Usage);
    if (line.Action != CommandAction::Run) return line;
    const auto refuse = [&line](const QString& problem) {
        line.Action = CommandAction::Refuse;
        line.Text = QStringLiteral("rotavex: ") + problem + QStringLiteral("\n") + Usage;
        return line;
    };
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

CommandLine ParseEditorCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The stage-set editor of Rotavex: draw the maps, set the stages' keys, prove every stage "
        "clearable with the solver and play it."));
    AddCommonOptions(parser);
    parser.addPositionalArgument(QStringLiteral("STAGESET.sts"),
                                 QStringLiteral("The stage set to open."));
    CommandLine line = ParseOptions(parser, arguments, QStringLiteral("rotavex-edit"), EditorUsage);
    if (line.Action != CommandAction::Run) return line;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        line.Action = CommandAction::Refuse;
        line.Text = QStringLiteral("rotavex-edit: only one stage set can be given\n") + EditorUsage;
    } else if (!positional.isEmpty()) {
        line.StageSet = positional.first();
    }
    return line;
}

} // namespace rotavex
