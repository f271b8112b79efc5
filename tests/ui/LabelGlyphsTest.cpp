// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's numbers, drawn from glyphs looked up once, must be exactly what a full layout
// draws; anything else must be left to the full layout.
#include "ui/LabelGlyphs.h"
#include "ui/GameScreen.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace rotavex::testing {
namespace {

class LabelGlyphsTest : public ::testing::Test {
protected:
    LabelGlyphsTest()
    {
        m_label.setGeometry(16, 264, 73, 17); // the time's box
        m_label.setFont(PanelLabelFont());
        m_label.setAlignment(Qt::AlignRight | Qt::AlignTop);
        m_label.setWordWrap(true);
        QPalette palette = m_label.palette();
        palette.setColor(QPalette::WindowText, QColor(128, 64, 64));
        m_label.setPalette(palette);
    }

    // The text drawn by a full layout, as the label paints itself, and by the glyphs.
    std::pair<QImage, QImage> Drawn(const QString& text, bool& byGlyphs)
    {
        m_label.setText(text);
        QImage laidOut = Background();
        {
            QPainter painter(&laidOut);
            painter.setFont(m_label.font());
            painter.setPen(m_label.palette().color(QPalette::WindowText));
            painter.drawText(m_label.geometry(),
                             Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs |
                                 Qt::TextForceLeftToRight,
                             text);
        }
        QImage glyphs = Background();
        {
            QPainter painter(&glyphs);
            painter.setClipRect(m_label.geometry());
            byGlyphs = m_glyphs.Draw(painter, m_label);
        }
        return {laidOut, glyphs};
    }

    static QImage Background()
    {
        QImage image(120, 300, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160)); // the panel's picture shows through the glyphs' edges
        return image;
    }

    QLabel m_label;
    LabelGlyphs m_glyphs;
};

TEST_F(LabelGlyphsTest, NumbersComeOutAsTheFullLayoutDrawsThem)
{
    std::vector<QString> numbers = {QStringLiteral("0"),         QStringLiteral("-37"),
                                    QStringLiteral("12.5"),      QStringLiteral("+8"),
                                    QStringLiteral("999999999"), QStringLiteral("1,000")};
    for (int n = -1500; n < 250000; n += 97)
        numbers.push_back(QString::number(n));
    for (const QString& text : numbers) {
        SCOPED_TRACE(text.toStdString());
        bool byGlyphs = false;
        const auto [laidOut, glyphs] = Drawn(text, byGlyphs);
        ASSERT_TRUE(byGlyphs);
        ASSERT_TRUE(laidOut == glyphs);
    }
}

TEST_F(LabelGlyphsTest, OtherTextsAreLeftToTheFullLayout)
{
    for (const char* text : {"", "残り", "12 34", "1e5", "2147483647"}) { // the last too wide
        SCOPED_TRACE(text);
        bool byGlyphs = true;
        const auto [laidOut, glyphs] = Drawn(QString::fromUtf8(text), byGlyphs);
        EXPECT_FALSE(byGlyphs);
        EXPECT_TRUE(glyphs == Background()); // nothing drawn
    }
    m_label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bool byGlyphs = true;
    Drawn(QStringLiteral("12"), byGlyphs);
    EXPECT_FALSE(byGlyphs);
}

} // namespace
} // namespace rotavex::testing
