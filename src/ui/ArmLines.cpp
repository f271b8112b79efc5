// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ArmLines.h"

#include <QPainter>

namespace rotavex {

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
    painter.setPen(QPen(colour, style.Width, Qt::SolidLine, Qt::RoundCap));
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
