// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing the field of the current stage onto the persistent surface.
#pragma once

#include <QRgb>

#include <cstdint>

namespace rotavex {

struct Game;

// The colour in which a cell of that value is drawn as a block: the palette strip's pixel, which
// is white for the plain cells 3 to 7. Empty cells (-1) are not drawn.
QRgb BlockColour(std::int32_t value);

// Clears the surface to black with the side-panel picture at its left.
void ClearSurface(Game& game);
// Sets the block colours of the palette strip.
void FillPalette(Game& game);
// Draws the side panel and the stage (its background picture or one block per cell, and black
// boxes over the items on Hard), puts the pivot on the start cell and sets ItemCount to 0.
// Before any stage is loaded it draws only the cleared surface.
void DrawStage(Game& game);
// Paints the cell (row, column) of the current stage black: a collected or hidden item. The box
// covers the cell's BlockSize x BlockSize pixels and none of its neighbours'.
void BlackOutCell(Game& game, int row, int column);

} // namespace rotavex
