// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Game.h"

namespace rotavex {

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

} // namespace rotavex
