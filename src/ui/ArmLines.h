// SPDX-License-Identifier: GPL-3.0-or-later
// How the arm, its trail, the tip dot and the ghost's arm look: their colours and widths, how a
// line is painted, and the pixels it can touch.
#pragma once

#include "game/Controls.h"

#include <QRect>
#include <QRgb>

#include <array>

class QPainter;

namespace rotavex {

struct LineStyle {
    QRgb Colour;
    int Width;       // pixels
    int Alpha = 255; // at full opacity
};

// Line1 the arm to Line5 the tip dot.
inline constexpr std::array<LineStyle, 5> ArmLineStyles{{
    {qRgb(128, 128, 128), 1},
    {qRgb(224, 224, 224), 2},
    {qRgb(128, 128, 128), 2},
    {qRgb(64, 64, 64), 2},
    {qRgb(255, 255, 255), 3},
}};

// The ghost's arm: the arm's width, in a pale blue that lets the field show through. It costs
// what the arm costs to paint (bench_window measures both).
inline constexpr LineStyle GhostLineStyle{qRgb(160, 200, 255), 1, 220};

// Paints line in style with round caps, its alpha taken opacity / 255 times; a line of zero
// length shows as a square dot of its width, centred on its point.
void PaintLine(QPainter& painter, const ArmLine& line, const LineStyle& style, int opacity = 255);

// The pixels a line of width can touch: its caps and the dot reach half the width beyond the end
// points, and a pixel more for the rounding of the coordinates.
QRect LineBox(const ArmLine& line, int width);

} // namespace rotavex
