// SPDX-License-Identifier: GPL-3.0-or-later
// The game in progress: the arm, its pivot and tip, and the held input.
#pragma once

#include "game/Rules.h"
#include "stages/StageSettings.h"

#include <cstdint>
#include <string>

namespace rotavex {

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Mouse mode's cursor as the game holds it. Free: the player's. Held: hidden and put back at
// CursorHome every live frame, from CaptureCursor to ReleaseCursor. LetGo: held by a game but
// shown and left alone while the window is not active (FocusLost), held again when it is.
enum class CursorHold { Free, Held, LetGo };

// Positions are client pixels of the window, x to the right and y downward; angles are radians,
// counter-clockwise on screen.
struct PlayState {
    std::string AppDir; // program directory, ending in "/"
    float ArmAngle = 0;
    std::int32_t ArmRadius = 0;
    std::int32_t SlowFrames = 0; // frames of half-speed turning still owed for items
    bool IsDead = false;         // crashed, left the field or out of time: the death animation runs
    std::int32_t ItemCount = 0;  // items collected since the stage was last drawn
    std::int32_t TipX = 0;
    std::int32_t TipY = 0;
    std::int32_t PivotX = 0;
    std::int32_t PivotY = 0;
    ScreenPoint CursorHome; // where the cursor is held in mouse mode, screen pixels
    ScreenPoint CursorNow;
    CursorHold Cursor = CursorHold::Free;
    bool UpHeld = false;
    bool DownHeld = false;
    bool LeftHeld = false;
    bool RightHeld = false;
    bool GrowHeld = false;             // Z
    bool ShrinkHeld = false;           // X
    std::int32_t MouseButtonState = 0; // 0 none, 1 left (grow), 2 right (shrink)
    std::int32_t TargetFps = 0;        // 0: frames follow each other without waiting
    bool StopLoop = false;
    std::int32_t StartRadius = 0;
};

// Places the tip at the end of the arm.
void ComputeTip(PlayState& play);
// Places the pivot so that the current tip ends an arm of the current length and angle.
void Repivot(PlayState& play);
// Adds delta (+5 or -5) to the arm length, replacing a result of 0 or less by ShortestArm, then
// Repivot.
void ChangeArmLength(PlayState& play, std::int32_t delta);
// Turns the arm one frame's step. True when this step used up the last slow frame.
bool AdvanceAngle(PlayState& play);
// True when the tip lies on the field pixels x 105 to 433, y 1 to 289.
bool TipInField(const PlayState& play);
// StageMap at the tip; only meaningful when TipInField is true and a stage is loaded.
std::int32_t CellUnderTip(const PlayState& play, const StageSettings& stage, const StageGrid& map);

} // namespace rotavex
