// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's game controllers through SDL's game controller layer.
#pragma once

#include "ports/Controller.h"

#include <memory>

namespace rotavex {

// Starts SDL's game controller subsystem on its own (SDL_InitSubSystem), beside the audio output
// that starts SDL's audio, and stops it again when destroyed. Every connected device that SDL
// knows as a game controller is opened; Poll takes in controllers plugged in and lets go of the
// ones pulled out since the last reading. Without SDL joystick support, or when the subsystem
// cannot start, it stays idle: Poll gives nothing held and Connected is false.
//
// Nothing here runs by itself: SDL reads the devices only during Poll, on the calling thread.
class SdlController final : public ControllerPort {
public:
    // How far the left stick must lean, of 32767, before it counts as a direction.
    static constexpr int StickDeadZone = 8000;

    SdlController();
    ~SdlController() override;
    SdlController(const SdlController&) = delete;
    SdlController& operator=(const SdlController&) = delete;

    ControllerState Poll() override;
    bool Connected() const override;

    // SDL's game controller subsystem is running.
    bool Available() const { return m_started; }

private:
    struct Devices;
    bool m_started = false;
    std::unique_ptr<Devices> m_devices;
};

} // namespace rotavex
