// SPDX-License-Identifier: GPL-3.0-or-later
// rotavex-edit: the stage-set editor.
//   rotavex-edit [STAGESET.sts]
//   rotavex-edit --help | --version
#include "editor/EditorWindow.h"
#include "support/PathLookup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

// Starts the editor: parses the command line, works out where the game and its data lie, then
// shows one window and runs the event loop. The parser itself exits for --help, --version and
// unknown options, and a second positional argument ends the program with status 2. The folders
// must be known before the window is built, since they are passed to its constructor.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rotavex-edit"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ROTAVEX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The stage-set editor of Rotavex: draw the maps, set the stages' keys, prove every stage "
        "clearable with the solver and play it."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("STAGESET.sts"),
                                 QStringLiteral("The stage set to open."));
    parser.process(app);
    const QStringList sets = parser.positionalArguments();
    if (sets.size() > 1) {
        std::fputs("rotavex-edit: only one stage set can be given\n"
                   "usage: rotavex-edit [STAGESET.sts]\n",
                   stderr);
        return 2;
    }

    rotavex::DialogPrompts prompts;
    // The game's command lies beside the editor; its music beside it too in a build tree, in the
    // installed data folder otherwise.
    const QString here = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    // The path goes through Qt's file name encoding and back, because the lookup works on byte
    // strings and not on QString.
    const QString dataDir =
        QFile::decodeName(rotavex::FindProgramDirectory(QFile::encodeName(here).toStdString(),
                                                        ROTAVEX_INSTALLED_DATA_DIR)
                              .c_str());
    rotavex::EditorWindow window({prompts, here, dataDir});
    window.show();
    if (!sets.isEmpty()) {
        const QString path = QFileInfo(sets.first()).absoluteFilePath();
        // Runs once the event loop has started, hence the copy of path, whose own scope has ended
        // by then.
        QTimer::singleShot(0, &window, [&window, path] { window.OpenSet(path); });
    }
    return app.exec();
}
