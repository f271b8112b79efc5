#include "ui/FieldView.h"

#include "game/Game.h"

#include <QPainter>

namespace rotavex {

namespace {

struct LineStyle {
    QRgb Colour;
    int Width; // pixels
};

// Line1 the arm to Line5 the tip dot.
constexpr std::array<LineStyle, 5> LineStyles{{
    {qRgb(128, 128, 128), 1},
    {qRgb(224, 224, 224), 2},
    {qRgb(128, 128, 128), 2},
    {qRgb(64, 64, 64), 2},
    {qRgb(255, 255, 255), 3},
}};

bool SameLine(const ArmLine& a, const ArmLine& b)
{
    return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2;
}

void PaintLine(QPainter& painter, const ArmLine& line, const LineStyle& style)
{
    if (line.X1 == line.X2 && line.Y1 == line.Y2) {
        // A line of zero length shows as a square dot of its width, centred on its point.
        const int half = style.Width / 2;
        painter.fillRect(qRound(line.X1) - half, qRound(line.Y1) - half, style.Width, style.Width,
                         QColor(style.Colour));
        return;
    }
    painter.setPen(QPen(QColor(style.Colour), style.Width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QLineF(line.X1, line.Y1, line.X2, line.Y2));
}

} // namespace

bool FieldView::Shown::operator==(const Shown& other) const
{
    if (SurfaceKey != other.SurfaceKey || LinesVisible != other.LinesVisible) return false;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (!SameLine(Lines[i], other.Lines[i])) return false;
    }
    return true;
}

FieldView::FieldView(const Game& game, QWidget* parent) : QWidget(parent), m_game(game)
{
    setFixedSize(ClientWidth, ClientHeight);
    setAttribute(Qt::WA_OpaquePaintEvent); // the surface covers every pixel
}

FieldView::Shown FieldView::Current() const
{
    const Controls& ui = m_game.Ui;
    return {m_game.Surface.cacheKey(),
            {ui.Line1, ui.Line2, ui.Line3, ui.Line4, ui.Line5},
            ui.LinesVisible};
}

void FieldView::Refresh()
{
    if (!(Current() == m_painted)) update();
}

void FieldView::paintEvent(QPaintEvent*)
{
    m_painted = Current();
    QPainter painter(this);
    painter.drawImage(0, 0, m_game.Surface);
    if (!m_painted.LinesVisible) return;
    // Bottom to top: the tip dot, the trail from oldest to newest, the arm over all of them.
    for (int i = 4; i >= 0; --i)
        PaintLine(painter, m_painted.Lines[static_cast<std::size_t>(i)],
                  LineStyles[static_cast<std::size_t>(i)]);
}

} // namespace rotavex
