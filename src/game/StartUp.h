// SPDX-License-Identifier: GPL-3.0-or-later
// What the program does once when its window is created, before the window is shown.
#pragma once

#include <cstdint>
#include <string>

namespace rotavex {

struct Game;

struct WindowPosition {
    std::int32_t Left = 0, Top = 0;
};

// The outer position that centres a window of the given outer size on the screen. All sizes in
// one unit; a window larger than the screen gets a negative position, halved toward zero.
WindowPosition CentreOnScreen(double screenWidth, double screenHeight, double windowWidth,
                              double windowHeight);

// The start-up sequence after the registration and the centring, which the window does: the side
// panel, AppDir and the current directory, the held keys, the music device on "Bgm1.mid", the
// palette strip and 10 frames per second. programDir is the directory of the executable.
void StartUp(Game& game, const std::string& programDir);

} // namespace rotavex
