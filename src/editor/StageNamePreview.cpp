// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/StageNamePreview.h"

#include "game/Controls.h"
#include "ui/PanelFont.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace rotavex {

namespace {

// The piece of the side panel around the name: 4 pixels on each side of its box.
constexpr int Margin = 4;
constexpr int Enlarged = 2;

} // namespace

StageNamePreview::StageNamePreview(QWidget* parent)
    : QWidget(parent), m_panel(new QWidget), m_name(new QLabel(m_panel)), m_picture(new QLabel),
      m_verdict(new QLabel)
{
    setObjectName(QStringLiteral("StageNamePreview"));
    m_panel->setParent(this);
    m_panel->hide();
    m_panel->setFixedSize(StageNameBox.width() + 2 * Margin, StageNameBox.height() + 2 * Margin);
    m_name->setGeometry(Margin, Margin, StageNameBox.width(), StageNameBox.height());
    // As GameScreen builds its label: left and top, wrapped, plain text, the panel's colour.
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_name->setWordWrap(true);
    m_name->setFont(PanelLabelFont());
    m_name->setTextFormat(Qt::PlainText);
    QPalette palette = m_name->palette();
    palette.setColor(QPalette::WindowText, QColor(PanelTextColour));
    m_name->setPalette(palette);

    m_verdict->setObjectName(QStringLiteral("StageNameVerdict"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_picture);
    layout->addWidget(m_verdict);
}

void StageNamePreview::ShowName(const QString& name)
{
    m_name->setText(name);
    m_overflows = m_name->heightForWidth(StageNameBox.width()) > StageNameBox.height();
    // The panel's picture behind the label, as the game shows it at (12, 32).
    QPixmap piece(m_panel->size());
    {
        QPainter painter(&piece);
        const QImage panel(QStringLiteral(":/pictures/side-panel.png"));
        painter.drawImage(QPoint(0, 0), panel,
                          QRect(StageNameBox.topLeft() - QPoint(Margin, Margin), m_panel->size()));
    }
    m_name->render(&piece, QPoint(Margin, Margin), QRegion(), QWidget::DrawChildren);
    m_picture->setPixmap(piece.scaled(piece.size() * Enlarged));
    m_verdict->setText(m_overflows ? QStringLiteral("Too long: the panel shows two lines and "
                                                    "cuts off the rest.")
                                   : QStringLiteral("Fits the panel's two lines."));
}

} // namespace rotavex
