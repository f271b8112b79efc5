// SPDX-License-Identifier: GPL-3.0-or-later
// How the side panel writes its labels: the font, and where the stage name stands. The window
// and the editor's preview of a stage name share them.
#pragma once

#include <QFont>
#include <QRect>

namespace rotavex {

// The font of the side panel's labels.
QFont PanelLabelFont();
// Where the stage name stands: two lines of 77 pixels.
inline constexpr QRect StageNameBox{12, 32, 77, 33};

} // namespace rotavex
