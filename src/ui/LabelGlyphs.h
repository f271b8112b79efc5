// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's numbers drawn from glyphs looked up once.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>

#include <array>
#include <optional>

class QLabel;
class QPainter;
class QRect;
class QString;

namespace rotavex {

// Laying a text out costs far more than drawing it, and most of it is spent where the
// processor's caches are cold again by the next frame; the time and the score change every
// frame. A number drawn here comes out exactly as QPainter::drawText lays it out: the glyphs of
// digits, signs and the point, each at the advances of the ones before it (the panel's font has
// no kerning between them).
class LabelGlyphs {
public:
    // Draws the label's text as it would paint itself (see FieldView) and says true, when it is
    // a number that fits its right-aligned, top-aligned label on one line; otherwise draws
    // nothing and says false.
    bool Draw(QPainter& painter, const QLabel& label);

private:
    struct Glyph {
        quint32 Index = 0;
        QPointF Position; // of its origin from the top left of its line
        qreal Advance = 0;
    };
    static constexpr char First = '+'; // the characters "+,-./0123456789"
    static constexpr char Last = '9';
    // Looked up for font on the painter's device, anew when either changes.
    void LookUp(const QFont& font, QPaintDevice* device);

    QFont m_font;
    QPaintDevice* m_device = nullptr;
    QRawFont m_rawFont;
    std::array<std::optional<Glyph>, Last - First + 1> m_glyphs{};
};

} // namespace rotavex
