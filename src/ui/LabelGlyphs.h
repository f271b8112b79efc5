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
    // The glyphs are looked up for a font on the painter's device, each when first drawn, and
    // anew when either changes.
    void Forget(const QFont& font, QPaintDevice* device);
    const Glyph* GlyphOf(char c); // nothing when the font has no glyph of its own for c

    QFont m_font;
    QPaintDevice* m_device = nullptr;
    QRawFont m_rawFont;
    std::array<std::optional<Glyph>, Last - First + 1> m_glyphs{};
    std::array<bool, Last - First + 1> m_lookedUp{};
};

} // namespace rotavex
