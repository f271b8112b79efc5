// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/StageDrawing.h"

#include "game/Game.h"
#include "platform/Files.h"
#include "support/PathLookup.h"
#include "support/TextDecoding.h"

#include <QPainter>

namespace rotavex {

namespace {

// Block colours of the palette strip's row 0, by cell value. Values 3 to 7 keep the strip's
// background colour.
constexpr QRgb WallAColour = qRgb(255, 0, 0);
constexpr QRgb WallBColour = qRgb(255, 0, 255);
constexpr QRgb ItemColour = qRgb(255, 255, 0);
constexpr QRgb StartColour = qRgb(0, 255, 0);
constexpr QRgb GoalColour = qRgb(0, 255, 255);
// The strip's background, which the game fills with the window colour: white.
constexpr QRgb PlainCellColour = qRgb(255, 255, 255);

QRect CellRect(std::int32_t blockSize, int row, int column)
{
    return QRect(FieldLeft + column * blockSize, row * blockSize, blockSize, blockSize);
}

// The stage's background picture, or a null image when it cannot be loaded (reported once per
// picture, until another one fails).
QImage LoadBackground(Game& game)
{
    const std::string path = ResolveStagePath(game.Stage.StageSetDir + game.Stage.BgFileName);
    // A stage drawn again (a game over, a difficulty change) reuses the picture it decoded, as
    // long as the file is the same version.
    const std::optional<FileStamp> stamp = StampOf(path);
    BackgroundPicture& cached = game.Background;
    if (stamp && cached.Path == path && cached.Stamp == *stamp) return cached.Picture;
    // Read through the file helper, which never blocks on a pipe nor reads a huge file whole.
    std::string bytes;
    QImage picture;
    if (ReadWholeFile(path, bytes) == FileRead::Read) {
        picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                             static_cast<int>(bytes.size()));
    }
    if (stamp && !picture.isNull()) {
        cached = {path, *stamp, picture};
    } else {
        cached = {};
    }
    if (picture.isNull() && game.ReportedBadBackground != path) {
        game.ReportedBadBackground = path;
        game.Ports.Messages.Show("The background picture \"" + DecodeToUtf8(path) + "\" of stage " +
                                 game.Ui.Stage.Text +
                                 " cannot be loaded; the stage is drawn with blocks instead.");
    }
    return picture;
}

} // namespace

void ClearSurface(Game& game)
{
    game.Surface.fill(Qt::black);
    game.SurfaceChanged = game.Surface.rect();
    QPainter painter(&game.Surface);
    painter.drawImage(QPoint(0, 0), game.SidePanel);
}

QRgb BlockColour(std::int32_t value)
{
    switch (value) {
    case CellWallA: return WallAColour;
    case CellWallB: return WallBColour;
    case CellItem: return ItemColour;
    case CellStart: return StartColour;
    case CellGoal: return GoalColour;
    default: return PlainCellColour;
    }
}

void FillPalette(Game& game)
{
    for (const std::int32_t value : {CellWallA, CellWallB, CellItem, CellStart, CellGoal})
        game.Palette.setPixel(value, 0, BlockColour(value));
}

void DrawStage(Game& game)
{
    ClearSurface(game);
    game.Play.ItemCount = 0;
    const std::int32_t blockSize = game.Stage.BlockSize;
    // No stage loaded yet: the cleared surface is all there is to draw.
    if (blockSize <= 0) return;

    bool drawBlocks = true;
    if (!game.Stage.BgFileName.empty()) {
        const QImage picture = LoadBackground(game);
        if (!picture.isNull()) {
            drawBlocks = false;
            // The picture's top-left part is copied one to one; beyond a smaller picture's edges
            // the black background stays.
            QPainter painter(&game.Surface);
            const QRect source = QRect(0, 0, FieldWidth, FieldHeight).intersected(picture.rect());
            painter.drawImage(QPoint(FieldLeft, 0), picture, source);
        }
    }

    const bool hard = game.Ui.Menus.mnuDifHard.Checked;
    QPainter painter(&game.Surface);
    for (int row = 0; row < FieldHeight / blockSize && row < MapRows; ++row) {
        for (int column = 0; column < FieldWidth / blockSize && column < MapColumns; ++column) {
            const std::int32_t value = game.StageMap.Cell(row, column);
            if (value == CellEmpty) continue;
            const QRect cell = CellRect(blockSize, row, column);
            if (drawBlocks) painter.fillRect(cell, QColor(game.Palette.pixel(value, 0)));
            // Items do nothing on Hard, so they are hidden there.
            if (value == CellItem && hard) painter.fillRect(cell, Qt::black);
            if (value == CellStart) {
                game.Play.PivotX = cell.x() + blockSize / 2;
                game.Play.PivotY = cell.y() + blockSize / 2;
            }
        }
    }
}

void BlackOutCell(Game& game, int row, int column)
{
    if (game.Stage.BlockSize <= 0) return;
    const QRect cell = CellRect(game.Stage.BlockSize, row, column);
    QPainter painter(&game.Surface);
    painter.fillRect(cell, Qt::black);
    game.SurfaceChanged |= cell;
}

} // namespace rotavex
