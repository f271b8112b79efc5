// SPDX-License-Identifier: GPL-3.0-or-later
// The window's client area: the persistent drawing surface with the arm lines and the panel
// labels over it.
//
// The client is laid out and drawn in client pixels, the game's unit. At a zoom of 2x to 4x its
// 1x picture (surface, lines and labels) is drawn N times as large with nearest-neighbour
// scaling, so cells stay crisp and a 1-pixel arm becomes N pixels; in full screen it takes the
// largest whole factor that fits and is centred on black.
//
// The labels are hidden child QLabels that hold their text, font, colour and place; the field
// draws them into its picture as they would draw themselves. Shown, a label would be repainted
// by the window in a pass of its own, with the field beneath it again, whenever its text
// changes: the time and the score change every frame.
#pragma once

#include "game/Controls.h"
#include "runs/Ghost.h"
#include "ui/LabelGlyphs.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

namespace rotavex {

struct Game;

class FieldView final : public QWidget {
public:
    explicit FieldView(const Game& game, QWidget* parent = nullptr);

    // The ghost to draw under the arm while the game's lines are shown; none at first.
    void SetGhost(const Ghost* ghost) { m_ghost = ghost; }

    // A panel label of the field's: a hidden QLabel that the field draws.
    QLabel* AddLabel();

    // Schedules a repaint of what changed since the last call: the part of the surface the game
    // drew on, the boxes of the arm lines and of the ghost's arm where they were and where they
    // are, and the labels in changedLabels (client pixels).
    void Refresh(const QRegion& changedLabels);

    // The window's zoom, 1 to 4; in full screen the screen's size decides.
    void SetZoom(int zoom);
    int Zoom() const { return m_zoom; }
    void SetFullScreen(bool fullScreen);
    // The factor the client is drawn at now, and where, in this widget's pixels.
    int Factor() const;
    QRect ClientRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Shown {
        qint64 SurfaceKey = 0;
        std::array<ArmLine, 5> Lines{};
        bool LinesVisible = false;
        std::optional<GhostArm> GhostShown; // only while the lines are shown
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown Current() const;
    // The pixels lines can touch, in client pixels; the ghost's apart, as it may lie far off.
    static QRect LinesBox(const Shown& shown);
    static QRect GhostBox(const Shown& shown);
    // A region of client pixels in this widget's pixels, and back (rounded outward).
    QRect ToWidget(const QRect& client) const;
    QRect ToClient(const QRect& widget) const;
    void Arrange();
    // Of the client's area (client pixels): the surface and the lines as the game holds them,
    // and the labels over them.
    void PaintClient(QPainter& painter, const QRect& area);

    const Game& m_game;
    const Ghost* m_ghost = nullptr;
    Shown m_refreshed; // the state the last Refresh scheduled
    int m_zoom = 1;
    bool m_fullScreen = false;
    QImage m_frame; // scaled, the client at 1x, composed anew where each paint shows it
    std::vector<QLabel*> m_labels;
    LabelGlyphs m_labelGlyphs; // the labels' numbers
};

} // namespace rotavex
