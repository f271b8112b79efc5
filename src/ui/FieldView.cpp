// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FieldView.h"

#include "game/Game.h"
#include "ui/ArmLines.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace rotavex {

FieldView::FieldView(const Game& game, QWidget* parent)
    : QWidget(parent), m_game(game), m_frame(ClientWidth, ClientHeight, QImage::Format_RGB32)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // the surface, or black around it, covers every pixel
    m_refreshed = Current();
    Arrange();
}

FieldView::Shown FieldView::Current() const
{
    const Controls& ui = m_game.Ui;
    Shown shown{m_game.Surface.cacheKey(),
                {ui.Line1, ui.Line2, ui.Line3, ui.Line4, ui.Line5},
                ui.LinesVisible,
                std::nullopt};
    if (m_ghost && ui.LinesVisible) shown.GhostShown = m_ghost->Arm();
    return shown;
}

QRect FieldView::LinesBox(const Shown& shown)
{
    if (!shown.LinesVisible) return {};
    QRect box;
    for (std::size_t i = 0; i < shown.Lines.size(); ++i)
        box |= LineBox(shown.Lines[i], ArmLineStyles[i].Width);
    return box;
}

QRect FieldView::GhostBox(const Shown& shown)
{
    if (!shown.GhostShown) return {};
    return LineBox(shown.GhostShown->Line, GhostLineStyle.Width);
}

QRect FieldView::ToWidget(const QRect& client) const
{
    const int factor = Factor();
    return {ClientRect().topLeft() + client.topLeft() * factor, client.size() * factor};
}

QRect FieldView::ToClient(const QRect& widget) const
{
    const int factor = Factor();
    const QRect shifted = widget.translated(-ClientRect().topLeft());
    const auto down = [factor](int v) {
        return v >= 0 ? v / factor : -((-v + factor - 1) / factor);
    };
    const QPoint topLeft(down(shifted.left()), down(shifted.top()));
    const QPoint end(down(shifted.right()) + 1, down(shifted.bottom()) + 1);
    return QRect(topLeft, end - QPoint(1, 1)).intersected(QRect(0, 0, ClientWidth, ClientHeight));
}

void FieldView::Refresh(const QRegion& changedLabels)
{
    const Shown now = Current();
    QRegion dirty;
    if (now.SurfaceKey != m_refreshed.SurfaceKey) {
        // The game says where it drew; a surface changed some other way is repainted whole.
        dirty += m_game.SurfaceChanged.isEmpty() ? m_game.Surface.rect() : m_game.SurfaceChanged;
    }
    if (!(now == m_refreshed)) {
        dirty += LinesBox(m_refreshed);
        dirty += LinesBox(now);
        dirty += GhostBox(m_refreshed);
        dirty += GhostBox(now);
    }
    // Drawn directly, the labels repaint themselves.
    if (Scaled()) dirty += changedLabels;
    m_refreshed = now;
    for (const QRect& rect : dirty)
        update(ToWidget(rect));
}

void FieldView::SetZoom(int zoom)
{
    if (zoom == m_zoom) return;
    m_zoom = zoom;
    Arrange();
}

void FieldView::SetFullScreen(bool fullScreen)
{
    if (fullScreen == m_fullScreen) return;
    m_fullScreen = fullScreen;
    Arrange();
}

int FieldView::Factor() const
{
    if (!m_fullScreen) return m_zoom;
    return std::max(1, std::min(width() / ClientWidth, height() / ClientHeight));
}

QRect FieldView::ClientRect() const
{
    const int factor = Factor();
    const QSize size(ClientWidth * factor, ClientHeight * factor);
    if (!m_fullScreen) return {QPoint(0, 0), size};
    return {QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

void FieldView::Arrange()
{
    if (m_fullScreen) {
        setMinimumSize(ClientWidth, ClientHeight);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(ClientWidth * m_zoom, ClientHeight * m_zoom);
    }
    // Scaled, the labels are drawn into the 1x picture instead of showing themselves.
    for (QWidget* label : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        label->setVisible(!Scaled());
    update();
}

void FieldView::resizeEvent(QResizeEvent*)
{
    if (m_fullScreen) update();
}

void FieldView::PaintClient(QPainter& painter)
{
    const Shown shown = Current();
    painter.drawImage(0, 0, m_game.Surface);
    if (!shown.LinesVisible) return;
    // The ghost under the player's arm and trail, which stay plain to see.
    if (shown.GhostShown) {
        PaintLine(painter, shown.GhostShown->Line, GhostLineStyle, shown.GhostShown->Opacity);
    }
    // Bottom to top: the tip dot, the trail from oldest to newest, the arm over all of them.
    for (int i = 4; i >= 0; --i)
        PaintLine(painter, shown.Lines[static_cast<std::size_t>(i)],
                  ArmLineStyles[static_cast<std::size_t>(i)]);
}

void FieldView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!Scaled()) {
        PaintClient(painter);
        return;
    }
    const QRect client = ClientRect();
    for (const QRect& outside : QRegion(event->rect()) - client)
        painter.fillRect(outside, Qt::black);
    // The 1x picture is composed again where it is to be shown, then drawn scaled.
    const QRect source = ToClient(event->rect());
    if (source.isEmpty()) return;
    {
        QPainter frame(&m_frame);
        frame.setClipRect(source);
        PaintClient(frame);
    }
    // The labels over the picture as they would paint themselves: no background of their own.
    for (QWidget* label : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect part = label->geometry().intersected(source);
        if (part.isEmpty()) continue;
        label->render(&m_frame, part.topLeft(), QRegion(part.translated(-label->pos())),
                      QWidget::DrawChildren);
    }
    painter.drawImage(ToWidget(source), m_frame, source); // without smoothing: nearest neighbour
}

} // namespace rotavex
