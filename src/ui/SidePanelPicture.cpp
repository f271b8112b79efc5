// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SidePanelPicture.h"

#include "game/Game.h"

namespace rotavex {

namespace {
// Drawn by tools/make_panel_picture.py and compiled in.
constexpr auto PicturePath = ":/pictures/side-panel.png";
constexpr QRgb Silver = qRgb(192, 192, 192);
} // namespace

QImage MakeSidePanelPicture()
{
    QImage picture(QString::fromLatin1(PicturePath));
    if (picture.size() != QSize(SidePanelWidth, SidePanelHeight)) {
        // Only a broken build lacks the resource; plain silver keeps the labels readable.
        picture = QImage(SidePanelWidth, SidePanelHeight, QImage::Format_RGB32);
        picture.fill(Silver);
    }
    return picture.convertToFormat(QImage::Format_RGB32);
}

} // namespace rotavex
