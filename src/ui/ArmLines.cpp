// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ArmLines.h"

#include <QPainter>

#include <vector>

namespace rotavex {

namespace {

// The pen of an opaque colour and width, made once: a pen costs two allocations to make, and
// every frame paints the arm's lines. The ghost's translucent colour changes as it fades, so it
// gets a pen of its own each time.
QPen RoundPen(const QColor& colour, int width)
{
    if (colour.alpha() != 255)
        return {colour, static_cast<qreal>(width), Qt::SolidLine, Qt::RoundCap};
    thread_local std::vector<QPen> pens;
    for (const QPen& pen : pens)
        if (pen.color() == colour && pen.width() == width) return pen;
    return pens.emplace_back(colour, width, Qt::SolidLine, Qt::RoundCap);
}

} // namespace

void PaintLine(QPainter& painter, const ArmLine& line, const LineStyle& style, int opacity)
{
    QColor colour(style.Colour);
    colour.setAlpha(style.Alpha * opacity / 255);
    if (line.X1 == line.X2 && line.Y1 == line.Y2) {
        const int half = style.Width / 2;
        painter.fillRect(qRound(line.X1) - half, qRound(line.Y1) - half, style.Width, style.Width,
                         colour);
        return;
    }
    painter.setPen(RoundPen(colour, style.Width));
    painter.drawLine(QLineF(line.X1, line.Y1, line.X2, line.Y2));
}

QRect LineBox(const ArmLine& line, int width)
{
    const int margin = width / 2 + 2;
    return QRectF(QPointF(line.X1, line.Y1), QPointF(line.X2, line.Y2))
        .normalized()
        .toAlignedRect()
        .adjusted(-margin, -margin, margin, margin);
}

} // namespace rotavex
