// SPDX-License-Identifier: GPL-3.0-or-later
// rotavex-edit: the stage-set editor.
//   rotavex-edit [STAGESET.sts]
//   rotavex-edit --help | --version
#include "edit/EditorWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

// Builds the Qt application, reads the command line and shows a single editor window that lives
// until the event loop ends. QCommandLineParser::process exits by itself for --help, --version and
// unknown options, so what follows deals with positional arguments alone. Two or more of them end
// the program with status 2 before a window is made.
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
    // The game, its music and its help lie beside the editor.
    rotavex::EditorWindow window(
        {prompts, QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath()});
    window.show();
    if (!sets.isEmpty()) {
        const QString path = QFileInfo(sets.first()).absoluteFilePath();
        // Queued so that the set opens once app.exec() is running. The path is captured by value
        // because the local is gone by then; the window outlives the loop.
        QTimer::singleShot(0, &window, [&window, path] { window.OpenSet(path); });
    }
    return app.exec();
}
