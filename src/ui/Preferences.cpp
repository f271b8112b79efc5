// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Preferences.h"

#include <QDir>
#include <QSettings>

namespace rotavex {

namespace {

const QString ZoomKey = QStringLiteral("window/zoom");
const QString FullScreenKey = QStringLiteral("window/fullScreen");
const QString LanguageKey = QStringLiteral("window/language");
const QString GhostKey = QStringLiteral("play/ghost");
const QString PauseWhenInactiveKey = QStringLiteral("play/pauseWhenInactive");

} // namespace

QString PreferencesPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/rotavex/rotavex.conf");
}

Preferences LoadPreferences()
{
    const QSettings settings(PreferencesPath(), QSettings::IniFormat);
    Preferences preferences;
    bool isNumber = false;
    const int zoom = settings.value(ZoomKey).toInt(&isNumber);
    if (isNumber && zoom >= SmallestZoom && zoom <= LargestZoom) preferences.Zoom = zoom;
    const QString fullScreen = settings.value(FullScreenKey).toString();
    preferences.FullScreen = fullScreen == QStringLiteral("true");
    const QString language = settings.value(LanguageKey).toString();
    if (language == QStringLiteral("en") || language == QStringLiteral("ja"))
        preferences.Language = language;
    preferences.Ghost = settings.value(GhostKey).toString() == QStringLiteral("true");
    preferences.PauseWhenInactive =
        settings.value(PauseWhenInactiveKey).toString() == QStringLiteral("true");
    return preferences;
}

void SavePreferences(const Preferences& preferences)
{
    QSettings settings(PreferencesPath(), QSettings::IniFormat);
    settings.setValue(ZoomKey, preferences.Zoom);
    settings.setValue(FullScreenKey, preferences.FullScreen);
    settings.setValue(LanguageKey, preferences.Language);
    settings.setValue(GhostKey, preferences.Ghost);
    settings.setValue(PauseWhenInactiveKey, preferences.PauseWhenInactive);
    settings.sync(); // a status other than NoError is not the game's concern
}

QString LanguageOfThisRun(const QString& forThisRun)
{
    return forThisRun.isEmpty() ? LoadPreferences().Language : forThisRun;
}

} // namespace rotavex
