// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowPlacement.h"

namespace rotavex {

bool FitsOn(const QSize& frame, const QRect& available)
{
    return frame.width() <= available.width() && frame.height() <= available.height();
}

QRect PlaceInside(const QRect& oldFrame, const QSize& size, const QRect& available)
{
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(oldFrame.center());
    // The right and bottom edges first, so that the left and top ones win when it cannot fit.
    if (frame.right() > available.right()) frame.moveRight(available.right());
    if (frame.bottom() > available.bottom()) frame.moveBottom(available.bottom());
    if (frame.left() < available.left()) frame.moveLeft(available.left());
    if (frame.top() < available.top()) frame.moveTop(available.top());
    return frame;
}

} // namespace rotavex
