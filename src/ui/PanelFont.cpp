// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PanelFont.h"

namespace rotavex {

namespace {

constexpr int LabelFontPoints = 9;

} // namespace

QFont PanelLabelFont()
{
    QFont font(QStringLiteral("IPAPGothic"), LabelFontPoints, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace rotavex
