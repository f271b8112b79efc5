// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/KeyCodes.h"

#include "game/PlayerInput.h"

#include <Qt>

namespace rotavex {

int VirtualKeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Left: return KeyLeft;
    case Qt::Key_Up: return KeyUp;
    case Qt::Key_Right: return KeyRight;
    case Qt::Key_Down: return KeyDown;
    default: break;
    }
    // Qt names letters by their upper-case code whatever the Shift state, as virtual keys do.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    return 0;
}

int MouseButtonCode(int qtButton)
{
    switch (qtButton) {
    case Qt::LeftButton: return ButtonLeft;
    case Qt::RightButton: return ButtonRight;
    default: return 0;
    }
}

} // namespace rotavex
