// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SdlController.h"

#include "platform/SdlLock.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace rotavex {

struct SdlController::Devices {
    std::vector<SDL_GameController*> Open;
};

namespace {

SDL_JoystickID InstanceOf(SDL_GameController* controller)
{
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}

void AddState(ControllerState& state, SDL_GameController* controller)
{
    const auto button = [controller](SDL_GameControllerButton which) {
        return SDL_GameControllerGetButton(controller, which) != 0;
    };
    const int x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
    constexpr int zone = SdlController::StickDeadZone;
    // The stick's y axis grows downwards.
    state.Up = state.Up || button(SDL_CONTROLLER_BUTTON_DPAD_UP) || y < -zone;
    state.Down = state.Down || button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y > zone;
    state.Left = state.Left || button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < -zone;
    state.Right = state.Right || button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > zone;
    state.A = state.A || button(SDL_CONTROLLER_BUTTON_A);
    state.B = state.B || button(SDL_CONTROLLER_BUTTON_B);
    state.Start = state.Start || button(SDL_CONTROLLER_BUTTON_START);
    state.Back = state.Back || button(SDL_CONTROLLER_BUTTON_BACK);
}

} // namespace

SdlController::SdlController() : m_devices(std::make_unique<Devices>())
{
    // The window toolkit handles quitting; SDL must not take SIGINT and SIGTERM from it. Set here
    // too: whichever of the audio output and this starts SDL's events first installs them.
    std::lock_guard sdl(SdlLock());
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

SdlController::~SdlController()
{
    if (!m_started) return;
    std::lock_guard sdl(SdlLock());
    for (SDL_GameController* controller : m_devices->Open)
        SDL_GameControllerClose(controller);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

ControllerState SdlController::Poll()
{
    if (!m_started) return {};
    std::vector<SDL_GameController*>& open = m_devices->Open;

    // Reads the devices, and finds those added and removed since the last update.
    SDL_GameControllerUpdate();
    std::erase_if(open, [](SDL_GameController* controller) {
        if (SDL_GameControllerGetAttached(controller)) return false;
        SDL_GameControllerClose(controller);
        return true;
    });
    const int devices = SDL_NumJoysticks();
    for (int index = 0; index < devices; ++index) {
        if (!SDL_IsGameController(index)) continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        const bool known = std::any_of(open.begin(), open.end(),
                                       [id](SDL_GameController* c) { return InstanceOf(c) == id; });
        if (known) continue;
        if (SDL_GameController* controller = SDL_GameControllerOpen(index))
            open.push_back(controller);
    }
    // The state is read directly. Nobody takes SDL's joystick and game controller events (0x600
    // up to the touch events) from its queue, so they are dropped here instead of piling up.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_FINGERDOWN - 1);

    ControllerState state;
    for (SDL_GameController* controller : open)
        AddState(state, controller);
    return state;
}

bool SdlController::Connected() const
{
    return !m_devices->Open.empty();
}

} // namespace rotavex
