// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Situations.h"

#include "game/Controls.h"

#include <initializer_list>

namespace rotavex {

// Switches menu flags between play and readiness; only Enabled changes for the options, so the
// player's checked choices survive.
void EnableOptionMenus(MenuState& menus, bool enabled)
{
    for (MenuEntry* option : {&menus.mnuKeyboard, &menus.mnuMouse, &menus.mnuBGM, &menus.mnuSound,
                              &menus.mnuDif, &menus.mnuFPS}) {
        option->Enabled = enabled;
    }
}

void ShowReadySituation(Controls& ui)
{
    MenuState& menus = ui.Menus;
    // Also makes OnMouseDown ignore presses, as it takes an enabled Start to mean no game.
    menus.mnuStart.Enabled = true;
    menus.mnuPause.Enabled = false;
    menus.mnuGameOver.Enabled = false;
    // A check left over would make the next game ignore key and button presses.
    menus.mnuPause.Checked = false;
    EnableOptionMenus(menus, true);
    ui.LinesVisible = false;
}

} // namespace rotavex
