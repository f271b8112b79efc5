// SPDX-License-Identifier: GPL-3.0-or-later
// The real game window on recording devices, with a stage set in a temporary directory, and
// helpers to act inside a running frame loop.
#pragma once

#include "fakes/Fakes.h"
#include "platform/Clock.h"
#include "platform/PrivateProfile.h"
#include "ui/GameScreen.h"

#include <QAction>
#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rotavex::testing {

// Counts the clock's readings, so a test can tell a blocking wait from a busy one.
class CountingClock final : public Clock {
public:
    std::uint32_t Now() override
    {
        ++Readings;
        return m_clock.Now();
    }
    bool SleepUntil(std::uint32_t tick) override { return m_clock.SleepUntil(tick); }
    long Readings = 0;

private:
    SystemClock m_clock;
};

class ScreenFixture : public ::testing::Test {
protected:
    // realDialog: the window's own file dialog instead of the scripted one.
    explicit ScreenFixture(bool realDialog = false);
    ~ScreenFixture() override;

    Game& G() { return Screen->GameState(); }
    QAction* Action(const char* name) const;
    QLabel* Label(const char* name) const;
    QWindow* Window() const;

    // Writes a set of one stage of 10-pixel cells whose arm (length 40) turns in place around
    // the start cell at row 14, column 16 (pivot (269, 145)) without reaching anything; an item
    // at row 3, column 3 lies far from it. Returns its path.
    std::string WriteSpinSet(const std::string& timeText = "5000");
    // Chooses the set through the Load command, with the scripted dialog answering path.
    void LoadSet(const std::string& path);

    // Runs action once the event loop has run for delay ms: inside a frame loop, between frames.
    void At(int delayMs, std::function<void()> action);
    // Processes events until done() holds or timeoutMs passes; false on timeout.
    // The default is generous: a loaded machine still gets there, and a fast one returns early.
    bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 30000);
    // While set, each message box is closed with OK as soon as it shows; its text is recorded.
    void AnswerBoxes(bool answer) { m_answerBoxes = answer; }

    // What the window's own open dialog showed when it came.
    struct ShownDialog {
        QString Title;
        QStringList Filters;
        QString SelectedFilter;
        bool ExistingFileOnly = false;
    };
    // Chooses Load with the window's own dialog (a fixture made with realDialog); once the dialog
    // shows, notes what it shows and runs whenShown on it, then processes events until done().
    ShownDialog LoadThroughRealDialog(const std::function<void(QDialog&)>& whenShown,
                                      const std::function<bool()>& done);

    TempDir Dir;
    CountingClock Clock;
    RecordingMusicDevice Music;
    RecordingEffects Effects;
    DiskProfileFiles Profiles;
    FakeOpenDialog Dialog;
    std::unique_ptr<GameScreen> Screen;
    std::vector<std::string> BoxTexts;

private:
    bool m_answerBoxes = true;
    QTimer m_boxWatcher;
};

} // namespace rotavex::testing
