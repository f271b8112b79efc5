// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Preferences.h"

#include "platform/Files.h"
#include "platform/PrivateProfile.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <string>

namespace rotavex {

namespace {

// The file is INI text, read with the stage sets' own reader and written whole by the game:
//   [window]
//   zoom=2
//   fullScreen=false
//   language=en
//   [play]
//   ghost=true
//   pauseWhenInactive=false
constexpr std::size_t ValueBytes = 64;

std::string Bytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

QString PreferencesPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable reads as an empty string, which is not an absolute path either, so this
    // one test covers every fallback.
    if (!QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/rotavex/rotavex.conf");
}

Preferences LoadPreferences()
{
    Preferences preferences;
    const std::string path = Bytes(PreferencesPath());
    // The read does not block: a pipe or a device put there cannot hold up the window.
    std::string bytes;
    if (ReadWholeFile(path, bytes) != FileRead::Read) return preferences;
    ProfileSnapshot file(path, std::move(bytes));
    const auto value = [&](const char* section, const char* key) {
        return file.Get(path, section, key, ValueBytes);
    };
    bool isNumber = false;
    const int zoom = QString::fromStdString(value("window", "zoom")).toInt(&isNumber);
    if (isNumber && zoom >= SmallestZoom && zoom <= LargestZoom) preferences.Zoom = zoom;
    preferences.FullScreen = value("window", "fullScreen") == "true";
    const std::string language = value("window", "language");
    if (language == "en" || language == "ja")
        preferences.Language = QString::fromStdString(language);
    preferences.Ghost = value("play", "ghost") == "true";
    preferences.PauseWhenInactive = value("play", "pauseWhenInactive") == "true";
    return preferences;
}

void SavePreferences(const Preferences& preferences)
{
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    const std::string text = std::string("[window]\n") +
                             "zoom=" + std::to_string(preferences.Zoom) + "\n" +
                             "fullScreen=" + flag(preferences.FullScreen) + "\n" +
                             "language=" + preferences.Language.toStdString() + "\n" + "[play]\n" +
                             "ghost=" + flag(preferences.Ghost) + "\n" +
                             "pauseWhenInactive=" + flag(preferences.PauseWhenInactive) + "\n";
    const std::string path = Bytes(PreferencesPath());
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // Never a wait on the window's thread: another game writing its choices at this moment keeps
    // the file, and these choices are still this game's for its run.
    const FileLock lock(path, FileLock::Wait::Try);
    std::string reason;
    if (lock.State() == LockState::Busy) {
        reason = "another game is writing it";
    } else if (WriteFileAtomically(path, text, &reason, LinkAtPath::Refuse)) {
        return;
    }
    qWarning("rotavex: the choices are not remembered in %s: %s", path.c_str(), reason.c_str());
}

QString LanguageOfThisRun(const QString& forThisRun)
{
    // The file is read only when forThisRun is empty; a given text is passed on unchecked.
    return forThisRun.isEmpty() ? LoadPreferences().Language : forThisRun;
}

} // namespace rotavex
