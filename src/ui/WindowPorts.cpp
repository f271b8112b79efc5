// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowPorts.h"

#include "game/Game.h"
#include "ui/GameScreen.h"
#if ROTAVEX_WAYLAND
#include "ui/WaylandPointerLock.h"
#endif

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>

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

TickAlarm::TickAlarm()
{
    m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t got = read(m_fd, &expirations, sizeof expirations);
    });
}

TickAlarm::~TickAlarm()
{
    m_notifier.reset();
    if (m_fd >= 0) close(m_fd);
}

void TickAlarm::Set(std::uint32_t tick)
{
    if (!Works()) return;
    // The steady clock is CLOCK_MONOTONIC; the tick begins that many milliseconds after the
    // start of the current one.
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    const auto ahead = static_cast<std::int32_t>(tick - static_cast<std::uint32_t>(ms));
    const std::int64_t ringMs = ms + std::max(ahead, 0);
    itimerspec alarm{};
    alarm.it_value.tv_sec = static_cast<time_t>(ringMs / 1000);
    alarm.it_value.tv_nsec = static_cast<long>(ringMs % 1000) * 1'000'000;
    timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &alarm, nullptr);
}

void TickAlarm::Clear()
{
    if (!Works()) return;
    const itimerspec off{};
    timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &off, nullptr);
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
    // Nothing to present here: ProcessPending has shown the frame, and every event that calls
    // the game shows what it changed as it returns (GameScreen::CallGame).
    Game& game = m_screen.GameState();
    Clock& clock = game.Ports.Clock;
    for (std::uint32_t now = clock.Now(); TickBefore(now, deadline) && !game.Closing;
         now = clock.Now()) {
        if (m_alarm.Works()) {
            m_alarm.Set(deadline);
        } else {
            const auto remaining = static_cast<int>(deadline - now);
            // The last millisecond is slept by the clock, which ends it at the deadline itself;
            // the event loop's timers end up to a millisecond late.
            if (remaining == 1 && clock.SleepUntil(deadline)) break;
            // The timer's event wakes the wait a millisecond early (or at the deadline, for a
            // clock that cannot sleep) if no other event comes first.
            const bool fine = remaining > 1;
            m_wake.start(fine ? remaining - 1 : remaining);
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    m_alarm.Clear();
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

std::unique_ptr<PointerLock> PointerLockOfTheWindowSystem()
{
#if ROTAVEX_WAYLAND
    return WaylandPointerLock::Create();
#else
    return nullptr;
#endif
}

bool QtCursor::IsX11()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

QtCursor::QtCursor(GameScreen& screen, bool eventsTellEveryMotion,
                   std::unique_ptr<PointerLock> lock)
    : m_screen(screen), m_watch(*this), m_eventsTellEveryMotion(eventsTellEveryMotion),
      m_lock(std::move(lock))
{
    QCoreApplication::instance()->installEventFilter(&m_watch);
    constexpr int RecheckMs = 1000;
    m_recheck.setSingleShot(true);
    m_recheck.setInterval(RecheckMs);
    QObject::connect(&m_recheck, &QTimer::timeout, [this] {
        // Read again only while frames use it; otherwise forgotten, and read when next asked.
        const bool inUse = m_readSinceCheck;
        m_known.reset();
        if (inUse) ScreenPos();
        m_readSinceCheck = false;
    });
}

bool QtCursor::PointerWatch::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::TabletMove:
    case QEvent::Wheel: m_cursor.m_known.reset(); break;
    default: break;
    }
    return false;
}

QPoint QtCursor::ScreenPos()
{
    if (m_lock) return m_lock->Position();
    m_readSinceCheck = true;
    if (m_known) return *m_known;
    const QPoint pos = QCursor::pos();
    // Only over our window do its events tell that the pointer moved.
    if (m_eventsTellEveryMotion && m_screen.underMouse()) {
        m_known = pos;
        m_recheck.start();
    }
    return pos;
}

ScreenPoint QtCursor::GetPos()
{
    const QPoint pos = ScreenPos();
    if (m_scale == 1) return {pos.x(), pos.y()};
    const ScreenPoint scaled{FloorDiv(pos.x(), m_scale), FloorDiv(pos.y(), m_scale)};
    m_phase = pos - QPoint(scaled.x * m_scale, scaled.y * m_scale);
    return scaled;
}

void QtCursor::SetPos(ScreenPoint point)
{
    const QPoint target =
        m_scale == 1 ? QPoint(point.x, point.y)
                     : QPoint(point.x * m_scale + m_phase.x(), point.y * m_scale + m_phase.y());
    if (m_lock) {
        m_lock->Place(target);
        return;
    }
    // Already there: QCursor::setPos would ask the X server where the pointer is before
    // leaving it be.
    if (m_known == target) return;
    m_known.reset();
    QCursor::setPos(target);
}

void QtCursor::SetVisible(bool visible)
{
    if (visible == !m_hidden) return;
    if (visible) {
        QGuiApplication::restoreOverrideCursor();
        // Shown, the cursor is the player's again: nothing reads it until it is held once more.
        m_known.reset();
        m_recheck.stop();
        if (m_lock) m_lock->Unlock();
    } else {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        if (m_lock && m_screen.windowHandle()) m_lock->Lock(*m_screen.windowHandle());
    }
    m_hidden = !visible;
}

bool QtCursor::CanHold()
{
    return m_lock || QGuiApplication::platformName() != QStringLiteral("wayland");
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
