// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

namespace rotavex::testing {

namespace {
// Builds the game window on the test devices and works it through its menu actions. An action may
// hold the stack while a box or dialog is open, so polling timers do the answering from whatever
// event loop is then running. One ticks for the fixture's whole life, another only while the real
// file dialog is awaited.
constexpr int BoxWatchMs = 5;
} // namespace

ScreenFixture::ScreenFixture(bool realDialog)
{
    ScreenDevices devices{Clock, Music, Effects, Profiles, realDialog ? nullptr : &Dialog};
    Screen = std::make_unique<GameScreen>(devices);
    Screen->RunStartUp(Dir.Path());
    Screen->show();
    m_boxWatcher.setInterval(BoxWatchMs);
    QObject::connect(&m_boxWatcher, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!m_answerBoxes || box == nullptr || !box->isVisible()) return;
        BoxTexts.push_back(box->text().toStdString());
        // Accepting hides the box, so a later tick does not record it twice.
        box->accept();
    });
    m_boxWatcher.start();
}

ScreenFixture::~ScreenFixture()
{
    m_boxWatcher.stop();
    // The window goes first, while the devices handed to it still exist.
    Screen.reset();
}

QAction* ScreenFixture::Action(const char* name) const
{
    auto* action = Screen->findChild<QAction*>(QString::fromLatin1(name));
    // Records a failure but does not leave the function: the caller still receives null.
    EXPECT_NE(action, nullptr) << name;
    return action;
}

QLabel* ScreenFixture::Label(const char* name) const
{
    auto* label = Screen->findChild<QLabel*>(QString::fromLatin1(name));
    EXPECT_NE(label, nullptr) << name;
    return label;
}

QWindow* ScreenFixture::Window() const
{
    return Screen->windowHandle();
}

std::string ScreenFixture::WriteSpinSet(const std::string& timeText)
{
    auto map = BlankMap(29, 33);
    map[14][16] = '8';
    // 13 columns and 11 rows from the start cell, so 130 and 110 pixels away, beyond the arm's 40.
    map[3][3] = '2';
    Dir.Write("spin.map", JoinMap(map));
    return Dir.Write("spin.sts", StageSetText({Stage({{"FileName", "spin.map"},
                                                      {"StageName", "Round"},
                                                      {"Time", timeText},
                                                      {"Radius", "40"},
                                                      {"BlockSize", "Large"},
                                                      {"BG", ""},
                                                      {"BGM", "1"},
                                                      {"HighScore", "0"}})},
                                              "Spin"));
}

void ScreenFixture::LoadSet(const std::string& path)
{
    Dialog.Answer = path;
    Action("mnuLoad")->trigger();
}

void ScreenFixture::At(int delayMs, std::function<void()> action)
{
    // With the window as context, an action still pending when the window is destroyed is dropped.
    QTimer::singleShot(delayMs, Screen.get(), std::move(action));
}

ScreenFixture::ShownDialog
ScreenFixture::LoadThroughRealDialog(const std::function<void(QDialog&)>& whenShown,
                                     const std::function<bool()>& done)
{
    ShownDialog shown;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // A recorded title doubles as the mark that the dialog was handled, so whenShown runs
        // once.
        if (dialog == nullptr || !shown.Title.isEmpty()) return;
        shown = {dialog->windowTitle(), dialog->nameFilters(), dialog->selectedNameFilter(),
                 dialog->fileMode() == QFileDialog::ExistingFile};
        whenShown(*dialog);
    });
    // Must tick before Load is triggered, which may not return until the dialog closes.
    watcher.start(BoxWatchMs);
    Action("mnuLoad")->trigger();
    EXPECT_TRUE(SpinUntil([&] { return !shown.Title.isEmpty() && done(); }));
    return shown;
}

bool ScreenFixture::SpinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        // Checked only between batches of events: a handler that runs long, such as a frame loop,
        // delays the timeout.
        if (elapsed.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace rotavex::testing
