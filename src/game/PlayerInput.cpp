// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/PlayerInput.h"

#include "game/Game.h"
#include "game/Options.h"
#include "game/Rules.h"
#include "support/Convert.h"

#include <cstdlib>

namespace rotavex {

namespace {

// Key presses act neither while dying nor while paused, and only in keyboard mode. A release
// always ends its key's hold, or the next keyboard game would steer by itself.
bool KeysIgnored(const Game& game)
{
    const MenuState& menus = game.Ui.Menus;
    return game.Play.IsDead || menus.mnuPause.Checked || !menus.mnuKeyboard.Checked;
}

std::int32_t Follow(std::int32_t home, std::int32_t now)
{
    if (std::abs(home - now) <= MouseFollow) return now - home;
    return home < now ? MouseFollow : -MouseFollow;
}

} // namespace

void OnKeyDown(Game& game, int keyCode)
{
    if (KeysIgnored(game)) return;
    PlayState& play = game.Play;
    switch (keyCode) {
    case KeyLeft:
        play.PivotX -= PivotStep;
        play.LeftHeld = true;
        break;
    case KeyUp:
        play.PivotY -= PivotStep;
        play.UpHeld = true;
        break;
    case KeyRight:
        play.PivotX += PivotStep;
        play.RightHeld = true;
        break;
    case KeyDown:
        play.PivotY += PivotStep;
        play.DownHeld = true;
        break;
    case KeyX:
        ChangeArmLength(play, -LengthStep);
        play.ShrinkHeld = true;
        break;
    case KeyZ:
        ChangeArmLength(play, +LengthStep);
        play.GrowHeld = true;
        break;
    default: return;
    }
    TellObservers(game, [&](FrameObserver& observer) { observer.KeyPressTaken(game, keyCode); });
}

void OnKeyUp(Game& game, int keyCode)
{
    PlayState& play = game.Play;
    switch (keyCode) {
    case KeyLeft: play.LeftHeld = false; break;
    case KeyUp: play.UpHeld = false; break;
    case KeyRight: play.RightHeld = false; break;
    case KeyDown: play.DownHeld = false; break;
    case KeyX: play.ShrinkHeld = false; break;
    case KeyZ: play.GrowHeld = false; break;
    default: break;
    }
}

void OnMouseDown(Game& game, int button)
{
    const MenuState& menus = game.Ui.Menus;
    // Only during a game: Start disabled, alive, not paused, in mouse mode.
    if (!menus.mnuMouse.Checked || game.Play.IsDead || menus.mnuPause.Checked ||
        menus.mnuStart.Enabled) {
        return;
    }
    if (button == ButtonLeft) {
        ChangeArmLength(game.Play, +LengthStep);
        game.Play.MouseButtonState = 1;
    } else if (button == ButtonRight) {
        ChangeArmLength(game.Play, -LengthStep);
        game.Play.MouseButtonState = 2;
    } else {
        return;
    }
    TellObservers(game, [&](FrameObserver& observer) { observer.ButtonPressTaken(game, button); });
}

void OnMouseUp(Game& game)
{
    // Whichever button, whatever the state: releasing one of two held buttons ends both.
    game.Play.MouseButtonState = 0;
}

void ApplyHeldKeys(Game& game)
{
    PlayState& play = game.Play;
    if (play.UpHeld) play.PivotY -= PivotStep;
    if (play.DownHeld) play.PivotY += PivotStep;
    if (play.LeftHeld) play.PivotX -= PivotStep;
    if (play.RightHeld) play.PivotX += PivotStep;
    // A length change re-places the pivot from the tip, so it undoes this frame's arrow moves.
    if (play.GrowHeld) ChangeArmLength(play, +LengthStep);
    if (play.ShrinkHeld) ChangeArmLength(play, -LengthStep);
}

void ApplyMouseInput(Game& game)
{
    PlayState& play = game.Play;
    if (play.MouseButtonState == 1) ChangeArmLength(play, +LengthStep);
    if (play.MouseButtonState == 2) ChangeArmLength(play, -LengthStep);

    if (game.Replaying) {
        // The recorded game's motion; the player's cursor is left alone.
        play.PivotX += game.ReplayedMotion.x;
        play.PivotY += game.ReplayedMotion.y;
        return;
    }
    // While the window is away the cursor is the player's: the pivot does not follow it.
    if (play.Cursor == CursorHold::LetGo) {
        play.CursorNow = play.CursorHome;
        return;
    }
    // The pivot follows the cursor's motion since the last frame, then the cursor goes home.
    CursorPort& cursor = game.Ports.Cursor;
    play.CursorNow = cursor.GetPos();
    const ScreenPoint motion = CursorMotion(play);
    play.PivotX += motion.x;
    play.PivotY += motion.y;
    cursor.SetPos(play.CursorHome);
}

ScreenPoint CursorMotion(const PlayState& play)
{
    return {Follow(play.CursorHome.x, play.CursorNow.x),
            Follow(play.CursorHome.y, play.CursorNow.y)};
}

void CaptureCursor(Game& game)
{
    // A replay steers by itself: the player's cursor stays free.
    if (!game.Ui.Menus.mnuMouse.Checked || game.Replaying) return;
    CursorPort& cursor = game.Ports.Cursor;
    if (!cursor.CanHold()) {
        // The player hears why once, and the keys steer this game and the next ones.
        game.Ports.Messages.Show(NoMouseModeHere);
        ChooseKeyboard(game);
        return;
    }
    // The window's centre, worked out in twips as the window reports its outer rectangle.
    const WindowGeometry window = cursor.Geometry();
    // Half the width and the height in whole twips, halved toward zero, then added to the
    // single-precision position.
    const auto half = [](float size) {
        const std::int32_t halfTwips = RoundToLong(size) / 2;
        return static_cast<float>(halfTwips);
    };
    const std::int32_t x =
        RoundToLong(window.OuterLeft + half(window.OuterWidth)) / window.TwipsPerPixelX;
    const std::int32_t y =
        RoundToLong(window.OuterTop + half(window.OuterHeight)) / window.TwipsPerPixelY;
    // Hidden first: XWayland carries out a move only for a hidden cursor, and leaves a visible
    // one where the compositor has it, so that the next motion would jump from there.
    cursor.SetVisible(false);
    cursor.SetPos({x, y});
    // The system may have placed it elsewhere, at the screen's edge for instance.
    game.Play.CursorHome = cursor.GetPos();
    game.Play.Cursor = CursorHold::Held;
}

void ReleaseCursor(Game& game)
{
    if (!game.Ui.Menus.mnuMouse.Checked) return;
    game.Ports.Cursor.SetVisible(true);
    game.Play.Cursor = CursorHold::Free;
}

void FocusLost(Game& game)
{
    PlayState& play = game.Play;
    if (!InputDrivenByObserver(game)) {
        play.UpHeld = play.DownHeld = play.LeftHeld = play.RightHeld = false;
        play.GrowHeld = play.ShrinkHeld = false;
        play.MouseButtonState = 0;
    }
    if (play.Cursor == CursorHold::Held) {
        game.Ports.Cursor.SetVisible(true);
        play.Cursor = CursorHold::LetGo;
    }
}

void FocusBack(Game& game)
{
    if (game.Play.Cursor == CursorHold::LetGo) CaptureCursor(game);
}

} // namespace rotavex
