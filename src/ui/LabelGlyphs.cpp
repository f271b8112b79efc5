// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LabelGlyphs.h"

#include <QLabel>
#include <QPainter>
#include <QTextLayout>

namespace rotavex {

// Both tables must be emptied together: a character still marked in m_lookedUp with no glyph would
// never be laid out again, and its numbers would be refused.
void LabelGlyphs::Forget(const QFont& font, QPaintDevice* device)
{
    m_font = font;
    m_device = device;
    m_rawFont = QRawFont();
    m_glyphs = {};
    m_lookedUp = {};
}

const LabelGlyphs::Glyph* LabelGlyphs::GlyphOf(char c)
{
    // c must lie within First to Last, which Draw checks beforehand; '+' gives 0 and '0' gives 5.
    const auto at = static_cast<std::size_t>(c - First);
    if (!m_lookedUp[at]) {
        // Marked before the layout, so a character that yields no usable glyph isn't laid out
        // again every frame.
        m_lookedUp[at] = true;
        QTextLayout layout(QString(QLatin1Char(c)), m_font, m_device);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // A character the font lacks comes from another font: such numbers take the full path.
        const bool one = runs.size() == 1 && runs[0].glyphIndexes().size() == 1;
        // The first glyph found fixes the raw font and later ones must match it, because Draw puts
        // them all into one run, which has a single raw font.
        if (one && (!m_rawFont.isValid() || runs[0].rawFont() == m_rawFont)) {
            m_rawFont = runs[0].rawFont();
            m_glyphs[at] =
                Glyph{runs[0].glyphIndexes()[0], runs[0].positions()[0], line.horizontalAdvance()};
        }
    }
    return m_glyphs[at] ? &*m_glyphs[at] : nullptr;
}

bool LabelGlyphs::Draw(QPainter& painter, const QLabel& label)
{
    constexpr Qt::Alignment Handled = Qt::AlignRight | Qt::AlignTop;
    const QString text = label.text();
    if (text.isEmpty() || label.alignment() != Handled) return false;
    if (!(label.font() == m_font) || painter.device() != m_device)
        Forget(label.font(), painter.device());

    QList<quint32> indexes;
    QList<QPointF> positions;
    qreal x = 0;
    for (const QChar c : text) {
        // A character outside Latin-1 becomes 0, which is below First, so the label is refused.
        const char latin = c.toLatin1();
        if (latin < First || latin > Last) return false;
        const Glyph* glyph = GlyphOf(latin);
        if (!glyph) return false;
        indexes.push_back(glyph->Index);
        positions.push_back(glyph->Position + QPointF(x, 0));
        x += glyph->Advance;
    }
    const QRect box = label.geometry();
    if (x > box.width()) return false; // wrapped or running over: as laid out

    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter.setPen(label.palette().color(QPalette::WindowText));
    // The line ends at the label's right edge: with x 12, width 77 and a text 30 wide, it starts
    // at 59.
    painter.drawGlyphRun(QPointF(box.x() + box.width() - x, box.y()), run);
    return true;
}

} // namespace rotavex
