// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line:
//   rotavex [--lang en|ja] [--replay PLAN | --stage N] [STAGESET.sts]
//   rotavex --help | --version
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

// arguments as QCoreApplication::arguments() gives them, the program first; Qt's own options
// are already taken out. An application object must exist.
CommandLine ParseCommandLine(const QStringList& arguments);

// True when the arguments ask for --help or --version, which are answered before the window
// system is reached, so that they work without a display.
bool AsksForHelpOrVersion(int argc, const char* const* argv);

} // namespace rotavex
