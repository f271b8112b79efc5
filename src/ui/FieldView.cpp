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
    dirty += changedLabels;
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
    update();
}

void FieldView::resizeEvent(QResizeEvent*)
{
    if (m_fullScreen) update();
}

QLabel* FieldView::AddLabel()
{
    auto* label = new QLabel(this);
    label->hide();
    m_labels.push_back(label);
    return label;
}

namespace {

// Paints the label at its place as a plain-text QLabel without frame, margin or indent paints
// itself, enabled: its text laid out once in its rectangle, which clips it.
void PaintLabel(QPainter& painter, const QLabel& label, LabelGlyphs& glyphs)
{
    if (label.text().isEmpty() || glyphs.Draw(painter, label)) return;
    painter.setFont(label.font());
    painter.setPen(label.palette().color(QPalette::WindowText));
    const int wrap = label.wordWrap() ? Qt::TextWordWrap : 0;
    const int flags =
        static_cast<int>(label.alignment()) | Qt::TextExpandTabs | Qt::TextForceLeftToRight | wrap;
    painter.drawText(label.geometry(), flags, label.text());
}

} // namespace

void FieldView::PaintClient(QPainter& painter, const QRect& area)
{
    const Shown shown = Current();
    painter.drawImage(area.topLeft(), m_game.Surface, area);
    if (shown.LinesVisible) {
        // A line is stroked whole before it is clipped, so one that cannot touch the area is
        // left out: most areas of a frame hold a label or one end of the arm's sweep.
        const auto touches = [&area](const ArmLine& line, const LineStyle& style) {
            return LineBox(line, style.Width).intersects(area);
        };
        // The ghost under the player's arm and trail, which stay plain to see.
        if (shown.GhostShown && touches(shown.GhostShown->Line, GhostLineStyle)) {
            PaintLine(painter, shown.GhostShown->Line, GhostLineStyle, shown.GhostShown->Opacity);
        }
        // Bottom to top: the tip dot, the trail from oldest to newest, the arm over all of them.
        for (std::size_t i = shown.Lines.size(); i-- > 0;) {
            if (touches(shown.Lines[i], ArmLineStyles[i]))
                PaintLine(painter, shown.Lines[i], ArmLineStyles[i]);
        }
    }
    // The labels over everything, as children over their parent.
    for (const QLabel* label : m_labels)
        if (label->geometry().intersects(area)) PaintLabel(painter, *label, m_labelGlyphs);
}

void FieldView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // At 1x in a window the widget is the picture: each rectangle is composed on it directly.
    if (Factor() == 1 && ClientRect() == rect()) {
        for (const QRect& area : event->region()) {
            painter.setClipRect(area);
            PaintClient(painter, area);
        }
        return;
    }
    for (const QRect& outside : event->region() - ClientRect())
        painter.fillRect(outside, Qt::black);
    // The 1x picture is composed again where it is to be shown, a rectangle of the repaint at a
    // time, then drawn at the factor.
    for (const QRect& rect : event->region()) {
        const QRect source = ToClient(rect);
        if (source.isEmpty()) continue;
        {
            QPainter frame(&m_frame);
            frame.setClipRect(source);
            PaintClient(frame, source);
        }
        painter.drawImage(ToWidget(source), m_frame, source); // nearest neighbour: no smoothing
    }
}

} // namespace rotavex
