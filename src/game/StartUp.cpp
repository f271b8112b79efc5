// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/StartUp.h"

#include "game/Game.h"
#include "game/Options.h"
#include "game/StageDrawing.h"
#include "support/TextHelpers.h"

#include <cmath>

namespace rotavex {

WindowPosition CentreOnScreen(double screenWidth, double screenHeight, double windowWidth,
                              double windowHeight)
{
    // Rounded to the nearest (halves to even), then halved toward zero.
    const auto half = [](double difference) {
        return static_cast<std::int32_t>(std::nearbyint(difference)) / 2;
    };
    return {half(screenWidth - windowWidth), half(screenHeight - windowHeight)};
}

void StartUp(Game& game, const std::string& programDir)
{
    ClearSurface(game); // the side-panel picture becomes the window's picture

    game.Play.AppDir = AddBackslash(programDir);
    // Relative names used later (music files) resolve in the program directory.
    game.Ports.Directory.Change(game.Play.AppDir);

    game.Play.UpHeld = game.Play.DownHeld = game.Play.LeftHeld = false;
    game.Play.RightHeld = game.Play.GrowHeld = game.Play.ShrinkHeld = false;

    game.Sound.OpenMusic("Bgm1.mid");
    FillPalette(game);
    ChooseFrameRate(game, 10);
}

} // namespace rotavex
