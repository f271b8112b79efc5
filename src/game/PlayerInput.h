// SPDX-License-Identifier: GPL-3.0-or-later
// The window's key and mouse handlers and what held input does in each live frame.
#pragma once

#include "game/PlayState.h"

#include <cstdint>

namespace rotavex {

struct Game;

// Virtual-key codes of the keys the game acts on.
inline constexpr int KeyLeft = 37;
inline constexpr int KeyUp = 38;
inline constexpr int KeyRight = 39;
inline constexpr int KeyDown = 40;
inline constexpr int KeyX = 88; // shorter arm
inline constexpr int KeyZ = 90; // longer arm

// Mouse button codes.
inline constexpr int ButtonLeft = 1;  // longer arm
inline constexpr int ButtonRight = 2; // shorter arm

void OnKeyDown(Game& game, int keyCode);
void OnKeyUp(Game& game, int keyCode);
void OnMouseDown(Game& game, int button);
void OnMouseUp(Game& game);

// Keyboard mode's share of a live frame.
void ApplyHeldKeys(Game& game);
// Mouse mode's share of a live frame: held button, then the cursor's motion since last frame
// (in a replay, Game::ReplayedMotion instead).
void ApplyMouseInput(Game& game);
// The pivot's motion that the cursor's position gives: CursorNow from CursorHome, at most
// MouseFollow client pixels on each axis. After a mouse-mode frame, the motion it applied.
ScreenPoint CursorMotion(const PlayState& play);

// In mouse mode: hold the cursor, hidden, at the window's centre. Nothing in keyboard mode, nor
// while a replay plays. Where the cursor cannot be held, a box says so and keyboard mode is
// chosen.
void CaptureCursor(Game& game);
inline constexpr const char* NoMouseModeHere =
    "The mouse cannot steer on this desktop: it cannot hold the pointer (no pointer lock or "
    "no relative pointer motion). The game uses keyboard mode.";
// In mouse mode: show the cursor again. Nothing in keyboard mode.
void ReleaseCursor(Game& game);

// The window lost the keyboard, to a box, a dialog or another application, or was minimised:
// it sees none of the releases meanwhile, so every held key and the mouse button count as
// released now (a key still down when the focus returns is pressed again by its key repeat).
// A cursor the game holds is let go meanwhile. A replay's keys are its own and stay.
void FocusLost(Game& game);
// The window has the keyboard again: a cursor let go is held again, at the window's centre.
void FocusBack(Game& game);

} // namespace rotavex
