// SPDX-License-Identifier: GPL-3.0-or-later
// What the window shows: caption, panel fields, menu flags, arm lines and the loop timer.
// The game writes these; the window only presents them.
#pragma once

#include <QRgb>

#include <cstdint>
#include <string>

namespace rotavex {

inline constexpr QRgb PanelTextColour = qRgb(128, 64, 64);
inline constexpr QRgb TimeResetColour = qRgb(127, 63, 63); // after a slow-down, clear or game over
inline constexpr QRgb TimeItemColour = qRgb(255, 0, 0);    // while an item slows the arm

struct PanelLabel {
    std::string Text; // UTF-8
    QRgb ForeColor = PanelTextColour;
};

struct MenuEntry {
    bool Enabled = true;
    bool Checked = false;
};

// The menu entries whose flags the game reads or changes.
struct MenuState {
    MenuEntry mnuStart{false, false};
    MenuEntry mnuPause{false, false};
    MenuEntry mnuGameOver{false, false};
    MenuEntry mnuLoad;
    MenuEntry mnuQuit;
    MenuEntry mnuKeyboard{true, false};
    MenuEntry mnuMouse{true, true};
    MenuEntry mnuBGM{true, true};
    MenuEntry mnuSound{true, true};
    MenuEntry mnuDif;
    MenuEntry mnuDifHard{true, false};
    MenuEntry mnuDifNormal{true, true};
    MenuEntry mnuDifEasy{true, false};
    MenuEntry mnuFPS;
    MenuEntry mnuFPSNowait;
    MenuEntry mnuFPS30;
    MenuEntry mnuFPS10;
    MenuEntry mnuFPS5;
    MenuEntry mnuBlockColor{false, false};
    MenuEntry mnuShowHelp;
    MenuEntry mnuVersion;
};

// A straight line shape; end points in client pixels.
struct ArmLine {
    float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    friend bool operator==(const ArmLine&, const ArmLine&) = default;
};

struct Controls {
    std::string Caption = "Rotavex"; // UTF-8

    PanelLabel StageName{"未読み込み"};
    PanelLabel Stage{""};
    PanelLabel HighScore{"0"};
    PanelLabel Score{"0"};
    PanelLabel RemnantTime{"0"};

    MenuState Menus;

    // Line1 the arm, Line2 to Line4 the fading trail (newest first), Line5 the tip dot. The
    // start-up end points are never shown as such, but the trail passes them on in the first
    // frames of the first game.
    ArmLine Line1{280, 128, 360, 160};
    ArmLine Line2{264, 144, 344, 176};
    ArmLine Line3{248, 160, 328, 192};
    ArmLine Line4{232, 176, 312, 208};
    ArmLine Line5{296, 112, 376, 144};
    bool LinesVisible = false; // the five lines are shown and hidden together

    // Armed, the loop timer fires once control is back in the event loop and runs the frame loop.
    bool tmrMainArmed = false;
};

} // namespace rotavex
