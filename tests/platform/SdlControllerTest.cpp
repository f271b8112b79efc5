// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL controller port on SDL's own virtual game controllers: buttons, the stick's dead zone,
// several controllers at once, plugging in and out.
#include "platform/SdlController.h"

#include "platform/AudioOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <utility>

namespace rotavex {

std::ostream& operator<<(std::ostream& out, const ControllerState& s)
{
    return out << (s.Up ? "U" : "") << (s.Down ? "D" : "") << (s.Left ? "L" : "")
               << (s.Right ? "R" : "") << (s.A ? " A" : "") << (s.B ? " B" : "")
               << (s.Start ? " Start" : "") << (s.Back ? " Back" : "") << "|";
}

namespace {

using Field = bool ControllerState::*;

ControllerState Holding(std::initializer_list<Field> fields)
{
    ControllerState state;
    for (const Field field : fields)
        state.*field = true;
    return state;
}

// A controller that SDL knows with the standard layout: its buttons and axes are numbered as
// SDL's game controller buttons and axes.
class VirtualPad {
public:
    VirtualPad()
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Rotavex test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0) m_joystick = SDL_JoystickOpen(index);
    }
    ~VirtualPad() { Unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool Plugged() const { return m_joystick != nullptr; }
    void Set(SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0);
    }
    void Set(SDL_GameControllerAxis axis, Sint16 value)
    {
        SDL_JoystickSetVirtualAxis(m_joystick, axis, value);
    }
    void Unplug()
    {
        if (!m_joystick) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
        }
    }

private:
    SDL_Joystick* m_joystick = nullptr;
};

class SdlControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Port.Available()) << SDL_GetError();
        Port.Poll();
        // This machine's own controllers would add their buttons to every reading.
        if (Port.Connected()) GTEST_SKIP() << "a real game controller is connected";
    }
    SdlController Port;
};

TEST_F(SdlControllerTest, NothingConnectedReadsNothing)
{
    EXPECT_EQ(Port.Poll(), ControllerState{});
    EXPECT_FALSE(Port.Connected());
}

TEST_F(SdlControllerTest, ButtonsAndTheDpadReadAsTheirFields)
{
    VirtualPad pad;
    ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
    const struct {
        SDL_GameControllerButton Button;
        ControllerState Expected;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, Holding({&ControllerState::Up})},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Holding({&ControllerState::Down})},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Holding({&ControllerState::Left})},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Holding({&ControllerState::Right})},
        {SDL_CONTROLLER_BUTTON_A, Holding({&ControllerState::A})},
        {SDL_CONTROLLER_BUTTON_B, Holding({&ControllerState::B})},
        {SDL_CONTROLLER_BUTTON_START, Holding({&ControllerState::Start})},
        {SDL_CONTROLLER_BUTTON_BACK, Holding({&ControllerState::Back})},
        {SDL_CONTROLLER_BUTTON_X, {}},
        {SDL_CONTROLLER_BUTTON_Y, {}},
        {SDL_CONTROLLER_BUTTON_GUIDE, {}},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.Button));
        pad.Set(c.Button, true);
        EXPECT_EQ(Port.Poll(), c.Expected);
        EXPECT_TRUE(Port.Connected());
        pad.Set(c.Button, false);
        EXPECT_EQ(Port.Poll(), ControllerState{});
    }
}

TEST_F(SdlControllerTest, TheLeftStickCountsBeyondItsDeadZone)
{
    VirtualPad pad;
    ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
    constexpr Sint16 zone = SdlController::StickDeadZone;
    const struct {
        Sint16 X, Y;
        ControllerState Expected;
    } cases[] = {
        {0, 0, {}},
        {zone, -zone, {}}, // at the edges of the dead zone: still nothing
        {-zone, zone, {}},
        {zone + 1, 0, Holding({&ControllerState::Right})},
        {-zone - 1, 0, Holding({&ControllerState::Left})},
        {0, -32768, Holding({&ControllerState::Up})},
        {0, 32767, Holding({&ControllerState::Down})},
        {20000, -20000, Holding({&ControllerState::Right, &ControllerState::Up})},
        {-20000, 4000, Holding({&ControllerState::Left})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.X << "," << c.Y);
        pad.Set(SDL_CONTROLLER_AXIS_LEFTX, c.X);
        pad.Set(SDL_CONTROLLER_AXIS_LEFTY, c.Y);
        EXPECT_EQ(Port.Poll(), c.Expected);
    }
    // The right stick steers nothing.
    pad.Set(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.Set(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pad.Set(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    pad.Set(SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    EXPECT_EQ(Port.Poll(), ControllerState{});
}

// A button counts when any controller holds it, whichever was opened first.
TEST_F(SdlControllerTest, ControllersAreMerged)
{
    VirtualPad first;
    VirtualPad second;
    ASSERT_TRUE(first.Plugged() && second.Plugged()) << SDL_GetError();
    const struct {
        SDL_GameControllerButton Button;
        Field Expected;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, &ControllerState::Up},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, &ControllerState::Down},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, &ControllerState::Left},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, &ControllerState::Right},
        {SDL_CONTROLLER_BUTTON_A, &ControllerState::A},
        {SDL_CONTROLLER_BUTTON_B, &ControllerState::B},
        {SDL_CONTROLLER_BUTTON_START, &ControllerState::Start},
        {SDL_CONTROLLER_BUTTON_BACK, &ControllerState::Back},
    };
    for (VirtualPad* holder : {&first, &second}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << (holder == &first ? "first " : "second ")
                                              << SDL_GameControllerGetStringForButton(c.Button));
            holder->Set(c.Button, true);
            EXPECT_EQ(Port.Poll(), Holding({c.Expected}));
            holder->Set(c.Button, false);
        }
    }
    // The stick of one, the D-pad and the stick of the other.
    first.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    first.Set(SDL_CONTROLLER_AXIS_LEFTY, 30000);
    second.Set(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    EXPECT_EQ(Port.Poll(),
              Holding({&ControllerState::Left, &ControllerState::Down, &ControllerState::Right}));
}

TEST_F(SdlControllerTest, PluggingInAndOutIsSeenByTheNextReading)
{
    EXPECT_FALSE(Port.Connected());
    {
        VirtualPad pad;
        ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
        pad.Set(SDL_CONTROLLER_BUTTON_START, true);
        EXPECT_EQ(Port.Poll(), Holding({&ControllerState::Start}));
        EXPECT_TRUE(Port.Connected());
        VirtualPad another;
        another.Set(SDL_CONTROLLER_BUTTON_B, true);
        EXPECT_EQ(Port.Poll(), Holding({&ControllerState::Start, &ControllerState::B}));
        pad.Unplug(); // pulled out with Start held
        EXPECT_EQ(Port.Poll(), Holding({&ControllerState::B}));
        EXPECT_TRUE(Port.Connected());
    }
    EXPECT_EQ(Port.Poll(), ControllerState{});
    EXPECT_FALSE(Port.Connected());
    // And in again.
    VirtualPad again;
    again.Set(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    EXPECT_EQ(Port.Poll(), Holding({&ControllerState::Up}));
}

// Nobody reads SDL's event queue: the readings must not leave their events piling up there.
TEST_F(SdlControllerTest, ReadingsLeaveNoEventsQueued)
{
    {
        VirtualPad pad;
        for (int round = 0; round < 10; ++round) {
            pad.Set(SDL_CONTROLLER_BUTTON_A, round % 2 == 0);
            pad.Set(SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(round * 3000));
            Port.Poll();
        }
    }
    Port.Poll();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_JOYAXISMOTION, SDL_FINGERDOWN - 1), 0);
}

// Two ports, or a port and the audio output, each start and stop SDL's subsystems on their own.
TEST_F(SdlControllerTest, APortEndingLeavesTheOthersWorking)
{
    VirtualPad pad;
    pad.Set(SDL_CONTROLLER_BUTTON_B, true);
    {
        SdlController other;
        EXPECT_EQ(other.Poll(), Holding({&ControllerState::B}));
    }
    EXPECT_EQ(Port.Poll(), Holding({&ControllerState::B}));
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0U);
}

// The audio output starts SDL's audio beside the controllers: neither stops the other's.
TEST_F(SdlControllerTest, TheAudioOutputAndThePortLeaveEachOtherRunning)
{
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    VirtualPad pad;
    pad.Set(SDL_CONTROLLER_BUTTON_A, true);
    {
        AudioOutput audio;
        ASSERT_TRUE(audio.IsOpen()) << SDL_GetError();
        {
            SdlController other;
            EXPECT_EQ(other.Poll(), Holding({&ControllerState::A}));
        }
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0U);
        EXPECT_NE(Mix_QuerySpec(nullptr, nullptr, nullptr), 0); // the device is still open
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U);
    EXPECT_EQ(Port.Poll(), Holding({&ControllerState::A}));
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

// The window starts the controllers while the audio output may still be opening its device on a
// thread of its own; SDL starts one subsystem at a time, so both come up every time.
TEST(SdlStartTest, ControllersStartWhileTheAudioDeviceOpens)
{
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    for (int round = 0; round < 5; ++round) {
        AudioOutput audio;
        SdlController controllers;
        EXPECT_TRUE(controllers.Available()) << SDL_GetError();
        EXPECT_TRUE(audio.IsOpen()) << SDL_GetError();
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER), 0U);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

} // namespace
} // namespace rotavex
