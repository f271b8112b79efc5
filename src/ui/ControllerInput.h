// SPDX-License-Identifier: GPL-3.0-or-later
// Game controllers in the window: the controllers' state is read while one is connected, and
// each change reaches the game as keyboard mode's keys and the File menu's commands would.
#pragma once

#include "game/Controller.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace rotavex {

struct Game;

struct ControllerInputSettings {
    // The folder of the input device nodes: a change in it (a device plugged in or out, or its
    // permissions set) makes the input look for controllers again. When it does not exist or
    // cannot be watched, controllers are looked for once, at construction, only.
    QString DeviceFolder = QStringLiteral("/dev/input");
    // While this gives false, presses are held back and only releases reach the game; a button
    // still held once it gives true again is pressed then. Unset: no modal window (a message
    // box, a dialog) is open and the application is the active one, as for the window's keys.
    std::function<bool()> PressesAllowed;
};

// What it costs: while no controller is connected, nothing runs at all; the kernel's change
// notice on the device folder (inotify, no polling) wakes it, followed by a few checks in the
// next two seconds while the new device settles. While a controller is connected it reads the
// controllers every PollIntervalMs, 50 times a second, and calls into the game only when what
// they hold has changed. When the last controller goes, the reading stops again.
class ControllerInput final : public QObject {
public:
    using GameCall = std::function<void(Game&)>;
    // Runs a call on the game as the window's menu commands do (and presents the result).
    using GameRunner = std::function<void(const GameCall&)>;

    static constexpr int PollIntervalMs = 20;

    // Reads the port once right away (a controller already held calls into the game from here),
    // and from then on as described above. port must outlive this object.
    ControllerInput(ControllerPort& port, GameRunner runGame, ControllerInputSettings settings = {},
                    QObject* parent = nullptr);
    ~ControllerInput() override;
    ControllerInput(const ControllerInput&) = delete;
    ControllerInput& operator=(const ControllerInput&) = delete;

    // The controllers are being read every PollIntervalMs.
    bool Polling() const { return m_poll.isActive(); }
    // The device folder is watched for changes.
    bool WatchingDevices() const { return m_notifier != nullptr; }

private:
    // One reading of the port, passed on to the game when it changed.
    void Check();
    void WatchDeviceFolder();
    void OnDeviceFolderChanged();
    void OnSettleCheck();
    bool PressesAllowed() const;

    ControllerPort& m_port;
    GameRunner m_runGame;
    ControllerInputSettings m_settings;
    ControllerState m_applied; // what the game has been given so far
    QTimer m_poll;
    QTimer m_settle;                // the checks after a change of the device folder
    std::size_t m_settleChecks = 0; // of those, already made
    int m_inotify = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace rotavex
