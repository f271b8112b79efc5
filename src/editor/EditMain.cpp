// SPDX-License-Identifier: GPL-3.0-or-later
// rotavex-edit: the stage-set editor.
//   rotavex-edit [STAGESET.sts]
//   rotavex-edit --help | --version
#include "editor/EditorWindow.h"
#include "support/PathLookup.h"
#include "ui/CommandLine.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

// The name is also the class of the window's WM_CLASS, which the desktop entry names as its
// StartupWMClass; the desktop file name is the entry's id, the window's app_id on Wayland.
void DescribeEditor()
{
    QCoreApplication::setApplicationName(QStringLiteral("rotavex-edit"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ROTAVEX_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(ROTAVEX_EDIT_DESKTOP_ID));
}

} // namespace

int main(int argc, char* argv[])
{
    // The command line is read before the window system is reached, so that its answers and its
    // mistakes need no display; Qt's own options stay in argv for QApplication.
    const rotavex::CommandLine line = [&argc, argv] {
        const QCoreApplication core(argc, argv);
        DescribeEditor();
        return rotavex::ParseEditorCommandLine(QCoreApplication::arguments());
    }();
    if (line.Action != rotavex::CommandAction::Run) {
        const bool refused = line.Action == rotavex::CommandAction::Refuse;
        std::fputs(line.Text.toLocal8Bit().constData(), refused ? stderr : stdout);
        return refused ? 2 : 0;
    }

    QApplication app(argc, argv); // takes Qt's own options out of argv
    DescribeEditor();

    rotavex::DialogPrompts prompts;
    // The game's command lies beside the editor; its music beside it too in a build tree, in the
    // installed data folder otherwise.
    const QString here = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    const QString dataDir =
        QFile::decodeName(rotavex::FindProgramDirectory(QFile::encodeName(here).toStdString(),
                                                        ROTAVEX_INSTALLED_DATA_DIR)
                              .c_str());
    rotavex::EditorWindow window({prompts, here, dataDir});
    window.show();
    if (!line.StageSet.isEmpty()) {
        const QString path = QFileInfo(line.StageSet).absoluteFilePath();
        QTimer::singleShot(0, &window, [&window, path] { window.OpenSet(path); });
    }
    return app.exec();
}
