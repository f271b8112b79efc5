// SPDX-License-Identifier: GPL-3.0-or-later
// The side panel's background picture: a silver speckle behind the panel labels.
#pragma once

#include <QImage>

namespace rotavex {

// 104 x 289 pixels of silver RGB(192, 192, 192) with about one pixel in three white. The same
// picture every run.
QImage MakeSidePanelPicture();

} // namespace rotavex
