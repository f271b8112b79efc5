// SPDX-License-Identifier: GPL-3.0-or-later
// Translation of Qt's key and button identities into the codes the game's input handlers take.
#pragma once

namespace rotavex {

// The virtual-key code of a Qt key (Qt::Key): the arrows 37 to 40, letters and digits their
// upper-case ASCII codes (X 88, Z 90). 0 for every other key, which the game never acts on.
int VirtualKeyCode(int qtKey);

// The game's button code of a Qt mouse button (Qt::MouseButton): left 1, right 2, 0 otherwise.
int MouseButtonCode(int qtButton);

} // namespace rotavex
