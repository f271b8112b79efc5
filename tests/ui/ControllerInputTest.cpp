// SPDX-License-Identifier: GPL-3.0-or-later
// A controller in the real window: read only while one is connected, looked for again when the
// device folder changes, and its changes reaching the game as the window's keys and commands.
#include "ui/ControllerInput.h"

#include "ScreenFixture.h"
#include "game/HeldKeys.h"

#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <optional>

namespace rotavex::testing {
namespace {

// Controllers as a test plugs them in and presses their buttons: directly, or by a script of
// steps that it plays as it is read, so that it plays on inside a running frame loop too.
class FakeControllers final : public ControllerPort {
public:
    struct Step {
        std::function<bool()> When; // read at each reading until it holds
        ControllerState Then;       // what is held from then on
    };

    ControllerState Poll() override
    {
        ++Polls;
        if (ConnectAtPoll && Polls >= *ConnectAtPoll) Plugged = true;
        if (Played < Script.size() && Script[Played].When()) State = Script[Played++].Then;
        return Plugged ? State : ControllerState{};
    }
    bool Connected() const override { return Plugged; }
    bool ScriptDone() const { return Played == Script.size(); }

    bool Plugged = false;
    ControllerState State;
    std::optional<int> ConnectAtPoll; // plugged in by itself at that reading
    int Polls = 0;
    std::vector<Step> Script;
    std::size_t Played = 0;
};

ControllerState Holding(bool ControllerState::*button)
{
    ControllerState state;
    if (button) state.*button = true;
    return state;
}

class ControllerScreen : public ScreenFixture {
protected:
    // The input as the window has it, watching a folder of the test's own for devices.
    void MakeInput(std::function<bool()> pressesAllowed = {})
    {
        Settings.DeviceFolder = QString::fromStdString(Devices.Path());
        Settings.PressesAllowed = std::move(pressesAllowed);
        Input = std::make_unique<ControllerInput>(
            Controllers,
            [this](const ControllerInput::GameCall& call) {
                ++GameCalls;
                Screen->CallGameFunction(call);
            },
            Settings);
    }
    // A device node appears in the device folder.
    void PlugDevice(const char* name)
    {
        QFile node(QString::fromStdString(Devices.Path() + name));
        ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    }
    // Lets the input read the controllers a few more times.
    void ReadTimes(int readings)
    {
        const int until = Controllers.Polls + readings;
        ASSERT_TRUE(SpinUntil([&] { return Controllers.Polls >= until; }, 20000));
    }
    bool Until(const std::function<bool()>& done) { return SpinUntil(done, 20000); }

    TempDir Devices;
    FakeControllers Controllers;
    ControllerInputSettings Settings;
    std::unique_ptr<ControllerInput> Input;
    int GameCalls = 0;
};

TEST_F(ControllerScreen, NothingRunsWhileNoControllerIsConnected)
{
    MakeInput();
    EXPECT_TRUE(Input->WatchingDevices());
    EXPECT_EQ(Controllers.Polls, 1); // looked for once at the start
    EXPECT_FALSE(Input->Polling());
    // However long the window waits, nothing reads the controllers again.
    QTimer idle;
    idle.setSingleShot(true);
    idle.start(ControllerInput::PollIntervalMs * 10);
    ASSERT_TRUE(Until([&] { return !idle.isActive(); }));
    EXPECT_EQ(Controllers.Polls, 1);
    EXPECT_EQ(GameCalls, 0);
}

TEST_F(ControllerScreen, AControllerPlaysAGameFromTheStartToAnAbort)
{
    LoadSet(WriteSpinSet("100000")); // time enough for any machine
    ASSERT_TRUE(Action("mnuMouse")->isChecked());
    const int pivotX = G().Play.PivotX;
    std::optional<int> pivotAfterLeft;
    bool keyboardShown = false;
    bool shrinkHeld = false;
    const Game& game = G();
    using S = ControllerState;
    constexpr bool S::*none = nullptr;
    Controllers.Script = {
        // Between games, in mouse mode: left chooses keyboard mode and moves the pivot at once.
        {[] { return true; }, Holding(&S::Left)},
        {[&] {
             pivotAfterLeft = game.Play.PivotX;
             keyboardShown = Action("mnuKeyboard")->isChecked();
             return game.Play.LeftHeld;
         },
         Holding(none)},
        {[&] { return !game.Play.LeftHeld; }, Holding(&S::Start)},
        {[&] { return game.InFrameLoop; }, Holding(none)},
        // Inside the running loop: B shrinks the arm and keeps it shrinking frame after frame,
        // down to the shortest arm, which cannot reach anything.
        {[] { return true; }, Holding(&S::B)},
        {[&] {
             shrinkHeld = game.Play.ShrinkHeld;
             return game.Play.ArmRadius <= 5;
         },
         Holding(none)},
        {[&] { return !game.Play.ShrinkHeld; }, Holding(&S::Start)}, // pause
        {[&] { return game.Ui.Menus.mnuPause.Checked; }, Holding(none)},
        {[] { return true; }, Holding(&S::Back)}, // abort: the death animation, then game over
        {[&] { return game.Play.IsDead; }, Holding(none)},
    };
    Controllers.Plugged = true;
    MakeInput();
    EXPECT_TRUE(Input->Polling());
    // Should the script stall inside the loop, closing the window ends the loop and the wait.
    At(60000, [this] { Screen->close(); });
    // The loop runs inside this wait; it returns to it when paused and after the game over.
    ASSERT_TRUE(Until([&] {
        return Controllers.ScriptDone() && Action("mnuStart")->isEnabled() && !game.InFrameLoop;
    }));
    EXPECT_EQ(pivotAfterLeft, pivotX - 7);
    EXPECT_TRUE(keyboardShown); // the window shows the mode the controller chose
    EXPECT_TRUE(shrinkHeld);
    EXPECT_EQ(BoxTexts, std::vector<std::string>{"GemeOver!"});
    EXPECT_TRUE(Action("mnuKeyboard")->isChecked());
    EXPECT_EQ(HeldKeysOf(game), HeldKeys{0});
}

TEST_F(ControllerScreen, PluggedInLaterItIsFoundThroughTheDeviceFolder)
{
    MakeInput();
    ASSERT_TRUE(Input->WatchingDevices());
    Controllers.Plugged = true;
    Controllers.State.Down = true;
    PlugDevice("event7");
    ASSERT_TRUE(Until([&] { return Input->Polling(); }));
    ASSERT_TRUE(Until([&] { return G().Play.DownHeld; }));

    // Pulled out with down held: the hold ends and the reading stops.
    Controllers.Plugged = false;
    ASSERT_TRUE(Until([&] { return !Input->Polling(); }));
    EXPECT_FALSE(G().Play.DownHeld);
    const int polls = Controllers.Polls;
    QTimer idle;
    idle.setSingleShot(true);
    idle.start(ControllerInput::PollIntervalMs * 10);
    ASSERT_TRUE(Until([&] { return !idle.isActive(); }));
    EXPECT_EQ(Controllers.Polls, polls);
}

// SDL may see a new device only a moment after its node appears: the input looks again.
TEST_F(ControllerScreen, ADeviceThatSettlesLateIsStillFound)
{
    MakeInput();
    Controllers.ConnectAtPoll = 4; // the start, the change, then two more looks
    PlugDevice("js0");
    ASSERT_TRUE(Until([&] { return Input->Polling(); }));
    EXPECT_GE(Controllers.Polls, 4);
}

TEST_F(ControllerScreen, WithoutADeviceFolderItLooksOnceAtTheStart)
{
    Settings.DeviceFolder = QString::fromStdString(Devices.Path() + "missing");
    Input = std::make_unique<ControllerInput>(
        Controllers,
        [this](const ControllerInput::GameCall& call) { Screen->CallGameFunction(call); },
        Settings);
    EXPECT_FALSE(Input->WatchingDevices());
    EXPECT_EQ(Controllers.Polls, 1);
    EXPECT_FALSE(Input->Polling());
}

TEST_F(ControllerScreen, PressesWaitWhileNotAllowedButReleasesDoNot)
{
    Action("mnuKeyboard")->trigger();
    bool allowed = false;
    Controllers.Plugged = true;
    MakeInput([&] { return allowed; });
    Controllers.State.Right = true;
    ReadTimes(3);
    EXPECT_FALSE(G().Play.RightHeld);
    allowed = true;
    ASSERT_TRUE(Until([&] { return G().Play.RightHeld; }));
    allowed = false;
    Controllers.State.Right = false;
    ASSERT_TRUE(Until([&] { return !G().Play.RightHeld; }));
}

// Over a message box the window's keys do not reach the game; the controller's presses wait too.
TEST_F(ControllerScreen, PressesWaitWhileAModalBoxIsOpen)
{
    Action("mnuKeyboard")->trigger();
    Controllers.Plugged = true;
    MakeInput();
    Controllers.State.Up = true;
    ASSERT_TRUE(Until([&] { return G().Play.UpHeld; }));
    AnswerBoxes(false);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Rotavex"), QStringLiteral("box"),
                    QMessageBox::Ok, Screen.get());
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    ASSERT_TRUE(Until([&] { return QGuiApplication::modalWindow() != nullptr; }));
    Controllers.State.Up = false; // a release still passes
    ASSERT_TRUE(Until([&] { return !G().Play.UpHeld; }));
    Controllers.State.Down = true;
    ReadTimes(3);
    EXPECT_FALSE(G().Play.DownHeld);
    box.close();
    ASSERT_TRUE(Until([&] { return G().Play.DownHeld; }));
}

} // namespace
} // namespace rotavex::testing
