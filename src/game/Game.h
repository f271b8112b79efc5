// SPDX-License-Identifier: GPL-3.0-or-later
// The game object: every record of the running game and the ports to the world outside.
#pragma once

#include "game/Controls.h"
#include "game/PlayState.h"
#include "game/Ports.h"
#include "game/SoundOperations.h"
#include "platform/Files.h"
#include "ports/Devices.h"
#include "stages/StageSettings.h"

#include <QImage>
#include <QRect>

#include <string>
#include <vector>

namespace rotavex {

// The client area of the window, in pixels.
inline constexpr int ClientWidth = 434;
inline constexpr int ClientHeight = 289;
// The side panel at the left of the client area.
inline constexpr int SidePanelWidth = 104;
inline constexpr int SidePanelHeight = 289;

struct BackgroundPicture {
    std::string Path;
    FileStamp Stamp;
    QImage Picture;
};

struct GamePorts {
    MessageBoxes& Messages;
    EventPump& Events;
    CursorPort& Cursor;
    OpenDialog& Dialog;
    rotavex::Clock& Clock;
    MusicDevice& Music;
    EffectPlayer& Effects;
    ProfileFiles& Profiles;
    CurrentDirectory& Directory;
};

// One per run of the program; tests make a fresh one per case. Everything here is plain data
// that the procedures of the game, stages and sound modules read and write directly.
struct Game {
    explicit Game(const GamePorts& ports);
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    PlayState Play;
    StageSettings Stage;
    StageGrid StageMap{};
    Controls Ui;

    // The persistent drawing surface under the arm lines: the client area, black, with the
    // side-panel picture at its left.
    QImage Surface;
    // The part of Surface drawn on since the window last showed it, which is all it repaints.
    QRect SurfaceChanged;
    // Pixel (v, 0) holds the block colour of cell value v.
    QImage Palette;
    // The side panel's background picture, 104 x 289.
    QImage SidePanel;

    GamePorts Ports;
    SoundOperations Sound;
    // Told about the games and the frames, in the order attached (Attach, Detach below).
    std::vector<FrameObserver*> Observers;
    // The game in progress plays a plan or a recorded run, not the player: it never stores a high
    // score and leaves the cursor to the player.
    bool Replaying = false;
    // In a replay of a mouse-mode game: the pivot's motion in the next live frame, which the
    // replay sets in place of the cursor's.
    ScreenPoint ReplayedMotion;

    bool InFrameLoop = false; // a run of the frame loop is in progress
    bool Closing = false;     // the window is closing: the loop ends and nothing more is shown

    // The background picture whose failure to load was last reported, so it is reported once.
    std::string ReportedBadBackground;
    // The background picture last decoded, kept while its file stays the same version.
    BackgroundPicture Background;
};

// Adds observer to the game's observers, once; Detach takes it out again. Neither is called from
// inside an observer's own call.
void Attach(Game& game, FrameObserver& observer);
void Detach(Game& game, FrameObserver& observer);
// True while an observer plays the game's input itself (a replay).
bool InputDrivenByObserver(const Game& game);

// Calls tell(observer) for every observer, in the order attached; one attached meanwhile is told
// too.
template <class Tell>
void TellObservers(Game& game, Tell&& tell)
{
    for (std::size_t i = 0; i < game.Observers.size(); ++i)
        tell(*game.Observers[i]);
}

} // namespace rotavex
