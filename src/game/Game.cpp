// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Game.h"

#include <algorithm>

namespace rotavex {

// Prepares the game's images and keeps its list of observers. The list holds plain pointers and
// owns nothing, so an observer must be detached before it is destroyed. Play is declared ahead of
// Sound, so AppDir already exists when Sound is constructed.
Game::Game(const GamePorts& ports)
    : Surface(ClientWidth, ClientHeight, QImage::Format_RGB32),
      Palette(30, 10, QImage::Format_RGB32),
      SidePanel(SidePanelWidth, SidePanelHeight, QImage::Format_RGB32), Ports(ports),
      Sound(ports.Music, ports.Effects, Play.AppDir)
{
    Surface.fill(Qt::black);
    SidePanel.fill(qRgb(192, 192, 192));
    // The palette strip's background is the system window colour, which cells 3 to 7 show.
    Palette.fill(qRgb(255, 255, 255));
}

void Attach(Game& game, FrameObserver& observer)
{
    std::vector<FrameObserver*>& observers = game.Observers;
    if (std::find(observers.begin(), observers.end(), &observer) == observers.end())
        observers.push_back(&observer);
}

void Detach(Game& game, FrameObserver& observer)
{
    // Erasing shifts later entries down, so a call during TellObservers could make its index skip
    // one.
    std::erase(game.Observers, &observer);
}

bool InputDrivenByObserver(const Game& game)
{
    return std::any_of(game.Observers.begin(), game.Observers.end(),
                       [](const FrameObserver* observer) { return observer->DrivesInput(); });
}

} // namespace rotavex
