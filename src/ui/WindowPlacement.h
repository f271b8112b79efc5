// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window's frame goes when its size changes, and whether a screen can hold it. All in
// screen pixels, the frame being the window with the window manager's decorations.
#pragma once

#include <QRect>
#include <QSize>

namespace rotavex {

// True when a frame of size fits inside the screen's available area (its work area).
bool FitsOn(const QSize& frame, const QRect& available);

// The frame of size that replaces oldFrame: on oldFrame's centre, then moved in to lie inside
// available. One larger than available keeps its top-left corner, and so its title bar, inside.
QRect PlaceInside(const QRect& oldFrame, const QSize& size, const QRect& available);

} // namespace rotavex
