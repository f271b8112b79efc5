// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ControllerInput.h"

#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <array>
#include <cstdint>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

namespace rotavex {

namespace {

// After the device folder changes: checks this long after the change, for a device that SDL
// sees only once the system has finished setting it up.
constexpr std::array<int, 3> SettleDelaysMs{100, 500, 2000};

// Only what both states hold: presses held back, releases passed on.
ControllerState Common(const ControllerState& a, const ControllerState& b)
{
    return {a.Up && b.Up, a.Down && b.Down, a.Left && b.Left,   a.Right && b.Right,
            a.A && b.A,   a.B && b.B,       a.Start && b.Start, a.Back && b.Back};
}

} // namespace

ControllerInput::ControllerInput(ControllerPort& port, GameRunner runGame,
                                 ControllerInputSettings settings, QObject* parent)
    : QObject(parent), m_port(port), m_runGame(std::move(runGame)), m_settings(std::move(settings))
{
    m_poll.setInterval(PollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { Check(); });
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, [this] { OnSettleCheck(); });
    WatchDeviceFolder();
    Check();
}

ControllerInput::~ControllerInput()
{
    m_notifier.reset();
    if (m_inotify >= 0) ::close(m_inotify);
}

void ControllerInput::WatchDeviceFolder()
{
    // inotify itself rather than QFileSystemWatcher: that one falls back to reading the folder
    // every second when inotify is not to be had, and this must not wake up periodically.
    const QByteArray folder = QFile::encodeName(m_settings.DeviceFolder);
    if (folder.isEmpty()) return;
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return;
    // Attribute changes too: the node of a new device may become readable only after it appears.
    constexpr std::uint32_t events =
        IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO;
    if (inotify_add_watch(fd, folder.constData(), events) < 0) {
        ::close(fd);
        return;
    }
    m_inotify = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this,
            [this] { OnDeviceFolderChanged(); });
}

void ControllerInput::OnDeviceFolderChanged()
{
    // Only that something changed matters, not what: the notices are read and dropped.
    alignas(inotify_event) std::array<char, 4096> notices{};
    while (::read(m_inotify, notices.data(), notices.size()) > 0) {
    }
    Check();
    if (m_port.Connected()) return;
    m_settleChecks = 0;
    m_settle.start(SettleDelaysMs[0]);
}

void ControllerInput::OnSettleCheck()
{
    Check();
    if (m_port.Connected()) return;
    ++m_settleChecks;
    if (m_settleChecks < SettleDelaysMs.size())
        m_settle.start(SettleDelaysMs[m_settleChecks] - SettleDelaysMs[m_settleChecks - 1]);
}

bool ControllerInput::PressesAllowed() const
{
    if (m_settings.PressesAllowed) return m_settings.PressesAllowed();
    return QGuiApplication::modalWindow() == nullptr &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void ControllerInput::Check()
{
    ControllerState now = m_port.Poll();
    if (!PressesAllowed()) now = Common(now, m_applied);
    if (now != m_applied) {
        // Recorded first: the call may run the event loop, and a reading meanwhile starts here.
        const ControllerState from = std::exchange(m_applied, now);
        m_runGame([from, now](Game& game) { ApplyController(game, from, now); });
    }
    if (!m_port.Connected()) {
        m_poll.stop();
    } else if (!m_poll.isActive()) {
        m_settle.stop();
        m_poll.start();
    }
}

} // namespace rotavex
