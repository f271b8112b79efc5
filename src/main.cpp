// SPDX-License-Identifier: GPL-3.0-or-later
// Rotavex: starts the application and shows the game window.
#include "game/HeadlessReplay.h"
#include "game/Plan.h"
#include "platform/AudioOutput.h"
#include "platform/Clock.h"
#include "platform/PrivateProfile.h"
#include "platform/SdlController.h"
#include "platform/SequencerDevice.h"
#include "platform/WavEffectPlayer.h"
#include "support/PathLookup.h"
#include "support/UpdateCheckerRegistration.h"
#include "ui/CommandLine.h"
#include "ui/ControllerInput.h"
#include "ui/GameScreen.h"
#include "ui/Preferences.h"
#include "ui/WindowSystem.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// On a Wayland session with an X display too (XWayland), the X display, unless the user chose a
// platform: mouse mode holds the cursor there by moving it, on every compositor; natively it
// needs the compositor's pointer lock. With no X display Qt starts on Wayland.
void PreferX11OnWayland()
{
    if (qgetenv("XDG_SESSION_TYPE") == "wayland" && !qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// Prints what the command line asks for instead of a game, and gives the exit code.
int Answer(const rotavex::CommandLine& line)
{
    const QByteArray text = line.Text.toLocal8Bit();
    const bool refused = line.Action == rotavex::CommandAction::Refuse;
    std::fputs(text.constData(), refused ? stderr : stdout);
    return refused ? 2 : 0;
}

// The name is also the class of the windows' WM_CLASS, which the desktop entry names as its
// StartupWMClass; the desktop file name is the entry's id, the app_id of the windows on Wayland.
void DescribeApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("rotavex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ROTAVEX_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(ROTAVEX_DESKTOP_ID));
}

} // namespace

int main(int argc, char* argv[])
{
    // The command line is read before the window system is reached, so that its answers and its
    // mistakes need no display; Qt's own options stay in argv for QApplication.
    const rotavex::CommandLine line = [&argc, argv] {
        const QCoreApplication core(argc, argv);
        DescribeApplication();
        return rotavex::ParseCommandLine(QCoreApplication::arguments());
    }();
    if (line.Action != rotavex::CommandAction::Run) return Answer(line);

    PreferX11OnWayland();
    rotavex::PreferSocketToSharedMemoryOnX11();
    QApplication app(argc, argv); // takes Qt's own options out of argv
    DescribeApplication();

    // The start-up makes the program directory the current one: settle a relative path first.
    std::string stageSet;
    if (!line.StageSet.isEmpty()) {
        const std::string path = QFile::encodeName(line.StageSet).toStdString();
        std::error_code ignored;
        stageSet = std::filesystem::absolute(path, ignored).string();
        if (stageSet.empty()) stageSet = path;
    }
    // A run or a plan is played only when it still plays on its stage as it was played.
    std::optional<rotavex::Plan> replay;
    if (!line.Plan.isEmpty()) {
        std::string problem;
        const std::string planPath = QFile::encodeName(line.Plan).toStdString();
        replay = rotavex::ReadPlanFile(planPath, problem);
        if (!replay) {
            std::fprintf(stderr, "rotavex: %s\n", problem.c_str());
            return 2;
        }
        if (const auto mismatch = rotavex::RunMismatch(stageSet, *replay)) {
            std::fprintf(stderr, "rotavex: \"%s\" cannot be played on \"%s\": %s\n",
                         planPath.c_str(), stageSet.c_str(), mismatch->c_str());
            return 2;
        }
    }

    rotavex::SystemClock clock;
    // The output outlives the music device and the effect player that use it.
    rotavex::AudioOutput audio;
    rotavex::SequencerDevice music(audio);
    rotavex::WavEffectPlayer effects(audio);
    rotavex::DiskProfileFiles profiles;
    rotavex::GameScreen screen({clock, music, effects, profiles});
    // The remembered language, or --lang's for this run alone; the window shows it from the
    // start.
    screen.UseLanguage(rotavex::LanguageOfThisRun(line.Language), false);

    // The start-up sequence: the registration first, then centring and the game's own start-up.
    const QString executable = QCoreApplication::applicationFilePath();
    rotavex::RegisterWithUpdateChecker(QFile::encodeName(executable).toStdString());
    // The data beside the executable in a build tree, in its installed folder otherwise.
    const std::string programDir = rotavex::FindProgramDirectory(
        QFile::encodeName(QFileInfo(executable).canonicalPath()).toStdString(),
        ROTAVEX_INSTALLED_DATA_DIR);
    // The window's own choices first, so that it is centred at its size.
    const rotavex::Preferences preferences = rotavex::LoadPreferences();
    screen.SetZoom(preferences.Zoom);
    screen.ShowGhost(preferences.Ghost);
    screen.SetPauseWhenInactive(preferences.PauseWhenInactive);
    screen.RunStartUp(programDir);
    if (preferences.FullScreen)
        screen.SetFullScreen(true);
    else
        screen.show();

    // Game controllers, read only while one is connected, start once the window is up: SDL's
    // controller subsystem takes some milliseconds to start, which the window need not wait
    // for. Their input goes before the window, which it calls.
    std::optional<rotavex::SdlController> controllers;
    std::optional<rotavex::ControllerInput> controllerInput;
    QTimer::singleShot(0, &screen, [&] {
        controllers.emplace();
        controllerInput.emplace(*controllers,
                                [&screen](const rotavex::ControllerInput::GameCall& call) {
                                    screen.CallGameFunction(call);
                                });
    });

    if (!stageSet.empty()) {
        // Once the window is up, as if the set had been chosen in the open dialog.
        QTimer::singleShot(0, &screen, [&] {
            screen.LoadStageSetFromCommandLine(stageSet);
            if (line.Stage > 1) screen.GoToStageFromCommandLine(line.Stage);
            if (replay) screen.Watch(std::move(*replay));
        });
    }
    return app.exec();
}
