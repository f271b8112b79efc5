// SPDX-License-Identifier: GPL-3.0-or-later
// Our own choices, remembered between runs: zoom, full screen, language, the ghost and pausing
// on focus loss. The game's options (input mode, music, effects, difficulty, frame rate) never
// are: they start at their defaults.
#pragma once

#include <QString>

namespace rotavex {

struct Preferences {
    int Zoom = 1; // the client area drawn at 1x to 4x
    bool FullScreen = false;
    QString Language = QStringLiteral("ja"); // "ja" or "en"
    bool Ghost = false;                      // the best run's arm shown beside the player's
    bool PauseWhenInactive = false;          // losing the focus or minimising pauses a game

    friend bool operator==(const Preferences&, const Preferences&) = default;
};

inline constexpr int SmallestZoom = 1;
inline constexpr int LargestZoom = 4;

// $XDG_CONFIG_HOME/rotavex/rotavex.conf, with ~/.config when XDG_CONFIG_HOME is unset, empty or
// not absolute.
QString PreferencesPath();

// The preferences in the file, each value it lacks or cannot use at its default: a damaged or
// unreadable file, or something other than a file in its place, never stops or holds up the
// game.
Preferences LoadPreferences();
// Writes them, atomically, never through a symbolic link and never waiting for another writer.
// A file that cannot be written is left as it is, with a warning on standard error, and the game
// goes on with the choices it has.
void SavePreferences(const Preferences& preferences);

// The language a run shows: forThisRun (--lang) when it is given, the remembered one otherwise.
QString LanguageOfThisRun(const QString& forThisRun);

} // namespace rotavex
