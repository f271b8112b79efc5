// Rotavex: starts the application and shows the game window.
#include "platform/AudioOutput.h"
#include "platform/Clock.h"
#include "platform/PrivateProfile.h"
#include "platform/SequencerDevice.h"
#include "platform/WavEffectPlayer.h"
#include "support/UpdateCheckerRegistration.h"
#include "ui/GameScreen.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Native Wayland does not let a program move the cursor, which mouse mode holds at the window's
// centre: when an X display is there too, use it, unless the user chose a platform.
void PreferX11OnWayland()
{
    if (qgetenv("XDG_SESSION_TYPE") == "wayland" && !qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

int main(int argc, char* argv[])
{
    PreferX11OnWayland();
    QApplication app(argc, argv); // takes Qt's own options out of argv

    if (argc > 2) {
        std::fprintf(stderr, "usage: rotavex [STAGESET.sts]\n");
        return 2;
    }
    // The start-up makes the program directory the current one: settle a relative path first.
    std::string stageSet;
    if (argc == 2) {
        std::error_code ignored;
        stageSet = std::filesystem::absolute(argv[1], ignored).string();
        if (stageSet.empty()) stageSet = argv[1];
    }

    rotavex::SystemClock clock;
    // The output outlives the music device and the effect player that use it.
    rotavex::AudioOutput audio;
    rotavex::SequencerDevice music(audio);
    rotavex::WavEffectPlayer effects(audio);
    rotavex::DiskProfileFiles profiles;
    rotavex::GameScreen screen({clock, music, effects, profiles});

    // The start-up sequence: the registration first, then centring and the game's own start-up.
    const QString executable = QCoreApplication::applicationFilePath();
    rotavex::RegisterWithUpdateChecker(QFile::encodeName(executable).toStdString());
    const QString programDir = QFileInfo(executable).canonicalPath();
    screen.RunStartUp(QFile::encodeName(programDir).toStdString());
    screen.show();

    if (!stageSet.empty()) {
        // Once the window is up, as if the set had been chosen in the open dialog.
        QTimer::singleShot(0, &screen, [&] { screen.LoadStageSetFromCommandLine(stageSet); });
    }
    return app.exec();
}
