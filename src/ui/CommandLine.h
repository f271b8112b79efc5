// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' command lines, read before the window system is reached, so that their answers
// and their mistakes need no display:
//   rotavex [--lang en|ja] [--replay PLAN | --stage N] [STAGESET.sts]
//   rotavex-edit [STAGESET.sts]
//   rotavex --help | --version, rotavex-edit --help | --version
#pragma once

#include <QString>
#include <QStringList>

namespace rotavex {

enum class CommandAction {
    Run,     // open the window
    Help,    // print Text (the usage and the options) and exit with 0
    Version, // print Text and exit with 0
    Refuse,  // print Text (what is wrong, then the usage) on stderr and exit with 2
};

struct CommandLine {
    CommandAction Action = CommandAction::Run;
    QString Text;

    // The set named, else the one in ROTAVEX_DEFAULT_SET (the launcher's copy of the bundled
    // set); empty: none, the game starts without a set.
    QString StageSet;
    QString Plan;     // --replay: a recorded run or a plan of rotavex-solve to play in the window
    QString Language; // --lang for this run; empty: the remembered choice
    int Stage = 0;    // --stage: the stage of the set to go to at start-up; 0: the first
};

// arguments as QCoreApplication::arguments() gives them, the program first, before QApplication
// takes Qt's own options (-platform, -display, -style and the like) out of argv: those are
// passed over with their values and left to it. An application object must exist.
CommandLine ParseCommandLine(const QStringList& arguments);

// The editor's command line, read the same way; only StageSet is used.
CommandLine ParseEditorCommandLine(const QStringList& arguments);

} // namespace rotavex
