// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowPorts.h"

#include "game/Game.h"
#include "ui/GameScreen.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

namespace rotavex {

void QtMessageBoxes::Show(const std::string& text)
{
    if (m_screen.GameState().Closing) return;
    m_screen.Present(); // the box must not stand in front of stale labels
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Rotavex"), QString::fromStdString(text),
                    QMessageBox::Ok, &m_screen);
    box.button(QMessageBox::Ok)->setIcon(QIcon()); // a plain box: no icon, not even on its button
    m_screen.RunModal(box);
}

QtEventPump::QtEventPump(GameScreen& screen) : m_screen(screen)
{
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
}

void QtEventPump::ProcessPending()
{
    m_screen.Present();
    QCoreApplication::processEvents();
}

void QtEventPump::WaitUntil(std::uint32_t deadline)
{
    m_screen.Present();
    Game& game = m_screen.GameState();
    Clock& clock = game.Ports.Clock;
    for (std::uint32_t now = clock.Now(); TickBefore(now, deadline) && !game.Closing;
         now = clock.Now()) {
        const auto remaining = static_cast<int>(deadline - now);
        // The last millisecond is slept by the clock, which ends it at the deadline itself;
        // the event loop's timers end up to a millisecond late.
        if (remaining == 1 && clock.SleepUntil(deadline)) break;
        // The timer's event wakes the wait a millisecond early (or at the deadline, for a clock
        // that cannot sleep) if no other event comes first.
        const bool fine = remaining > 1;
        m_wake.start(fine ? remaining - 1 : remaining);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_screen.Present();
    }
    m_wake.stop();
}

QtCursor::~QtCursor()
{
    if (m_hidden) QGuiApplication::restoreOverrideCursor();
}

namespace {

// a / b rounded down, also for negative a (screens left of or above the primary one).
int FloorDiv(int a, int b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

} // namespace

ScreenPoint QtCursor::GetPos()
{
    const QPoint pos = QCursor::pos();
    if (m_scale == 1) return {pos.x(), pos.y()};
    const ScreenPoint scaled{FloorDiv(pos.x(), m_scale), FloorDiv(pos.y(), m_scale)};
    m_phase = pos - QPoint(scaled.x * m_scale, scaled.y * m_scale);
    return scaled;
}

void QtCursor::SetPos(ScreenPoint point)
{
    if (m_scale == 1) {
        QCursor::setPos(point.x, point.y);
        return;
    }
    QCursor::setPos(point.x * m_scale + m_phase.x(), point.y * m_scale + m_phase.y());
}

void QtCursor::SetVisible(bool visible)
{
    if (visible == !m_hidden) return;
    if (visible)
        QGuiApplication::restoreOverrideCursor();
    else
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    m_hidden = !visible;
}

WindowGeometry QtCursor::Geometry()
{
    const QRect frame = m_screen.frameGeometry();
    const auto twips = [this](int pixels) {
        return static_cast<float>(FloorDiv(pixels, m_scale) * TwipsPerPixel);
    };
    return {twips(frame.x()),      twips(frame.y()), twips(frame.width()),
            twips(frame.height()), TwipsPerPixel,    TwipsPerPixel};
}

QStringList NameFiltersFromPairs(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QChar(u'\0'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
        }
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' '));
    }
    return filters;
}

std::string QtOpenDialog::Show(const std::string& title, const std::string& filter,
                               const std::string& initialDir)
{
    if (m_screen.GameState().Closing) return {};
    m_screen.Present();
    // Paths are the file system's bytes; titles and filters are UTF-8 texts.
    QFileDialog dialog(&m_screen, QString::fromStdString(title),
                       QFile::decodeName(QByteArray::fromStdString(initialDir)));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Only the descriptions show; they carry their patterns in their own text.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = NameFiltersFromPairs(filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
    if (m_screen.RunModal(dialog) != QDialog::Accepted || m_screen.GameState().Closing) return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return {};
    return QFile::encodeName(QFileInfo(chosen.first()).absoluteFilePath()).toStdString();
}

} // namespace rotavex
