// SPDX-License-Identifier: GPL-3.0-or-later
// The frame loop inside the window's timer event: rate display, the pacing wait, the arm shown,
// and closing the window while the loop or one of its boxes holds the stack.
#include "ScreenFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <string>

namespace rotavex::testing {
namespace {

using ScreenLoop = ScreenFixture;

// How long a test waits for the loop at most: a busy machine runs it slowly, a quick one is done
// long before.
constexpr int Patience = 30'000;

// The rate shown in a caption "...  nFPS", or -1.
int ShownRate(const QString& caption)
{
    const auto match = QRegularExpression(QStringLiteral("  (\\d+)FPS$")).match(caption);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The live frames run since Start on the spin set: its time of 5000 falls by exactly 1 a frame,
// the arm keeping its starting length.
int FramesRun(const Game& game)
{
    return 5000 - std::stoi(game.Ui.RemnantTime.Text);
}

// The exact rates are the frame loop's own tests, on the fake clock. In the window, on the real
// clock, only what holds however busy the machine is can be asserted: pacing never runs faster
// than 30 frames a second (31 frames pass in a second of 33 ms frames), and the rate shown is at
// least 1.
TEST_F(ScreenLoop, CaptionShowsTheRateWhileTheArmTurnsOnTheField)
{
    Action("mnuFPS30")->trigger();
    LoadSet(WriteSpinSet());
    // Watched between frames: the first caption with a rate, then the caption and the field after
    // 45 frames, which take at least 1.5 s, so that a second rate has been shown.
    QString firstCaption, laterCaption;
    QImage field;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const QString caption = Screen->windowTitle();
        if (firstCaption.isEmpty() && ShownRate(caption) >= 0) firstCaption = caption;
        if (!laterCaption.isEmpty() || FramesRun(G()) < 45) return;
        laterCaption = caption;
        field = Screen->centralWidget()->grab().toImage();
        Action("mnuPause")->trigger();
    });
    watcher.start(5);
    Action("mnuStart")->trigger();
    ASSERT_TRUE(SpinUntil([&] { return !laterCaption.isEmpty() && !G().InFrameLoop; }, Patience));

    EXPECT_EQ(firstCaption, QStringLiteral("Rotavex - Spin  1FPS"));
    const int rate = ShownRate(laterCaption);
    EXPECT_GE(rate, 1) << laterCaption.toStdString();
    EXPECT_LE(rate, 31) << laterCaption.toStdString();
    EXPECT_EQ(Screen->windowTitle(), QStringLiteral("Rotavex - Spin  "));

    // The tip dot, white where the arm and the newest trail leave it, 40 pixels from the pivot
    // at (269, 145).
    const Controls& ui = G().Ui;
    int white = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QRgb pixel = field.pixel(qRound(ui.Line5.X1) + dx, qRound(ui.Line5.Y1) + dy);
            white += (pixel & 0xFFFFFF) == 0xFFFFFF;
        }
    }
    EXPECT_GE(white, 1); // the trail and the arm cover the rest
    const double reach = std::hypot(ui.Line5.X1 - 269, ui.Line5.Y1 - 145);
    EXPECT_NEAR(reach, 40, 1.5);
}

// A busy wait reads the clock thousands of times a frame; the blocking wait a few times. The
// readings are counted over ten frames, from the first frame seen on, however long they take.
TEST_F(ScreenLoop, PacingWaitsInTheEventLoopInsteadOfSpinning)
{
    LoadSet(WriteSpinSet()); // 10 frames per second
    long readingsAtStart = -1, readings = 0;
    int framesAtStart = 0, frames = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const int run = FramesRun(G());
        if (run == 0 || frames > 0) return;
        if (readingsAtStart < 0) {
            readingsAtStart = Clock.Readings;
            framesAtStart = run;
        } else if (run - framesAtStart >= 10) {
            readings = Clock.Readings - readingsAtStart;
            frames = run - framesAtStart;
            Action("mnuPause")->trigger();
        }
    });
    watcher.start(50);
    Action("mnuStart")->trigger();
    ASSERT_TRUE(SpinUntil([&] { return frames > 0 && !G().InFrameLoop; }, Patience));
    EXPECT_TRUE(G().Ui.Menus.mnuPause.Checked);
    EXPECT_LT(readings / frames, 40) << readings << " readings in " << frames << " frames";
}

TEST_F(ScreenLoop, CloseDuringALoopRunWaitsForTheLoopAndThenCloses)
{
    LoadSet(WriteSpinSet());
    bool visibleAfterClose = false;
    bool loopRunningAfterClose = false;
    At(200, [&] {
        Screen->close();
        visibleAfterClose = Screen->isVisible();
        loopRunningAfterClose = G().InFrameLoop;
    });
    Action("mnuStart")->trigger();
    ASSERT_TRUE(SpinUntil([&] { return !Screen->isVisible(); }, Patience));
    EXPECT_TRUE(visibleAfterClose); // deferred: the loop was still on the stack
    EXPECT_TRUE(loopRunningAfterClose);
    EXPECT_FALSE(G().InFrameLoop);
    ASSERT_FALSE(Music.Commands.empty());
    EXPECT_EQ(Music.Commands.back(), "close midifile");
}

TEST_F(ScreenLoop, CloseWhileGameOverBoxIsOpenClosesTheBoxAndTheWindow)
{
    AnswerBoxes(false);
    LoadSet(WriteSpinSet());
    QString boxText;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !boxText.isEmpty()) return;
        boxText = box->text();
        Screen->close();
    });
    watcher.start(5);
    At(100, [&] { Action("mnuGameOver")->trigger(); });
    Action("mnuStart")->trigger();
    ASSERT_TRUE(SpinUntil([&] { return !Screen->isVisible(); }, Patience));
    EXPECT_EQ(boxText, QStringLiteral("GemeOver!"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(G().InFrameLoop);
    EXPECT_EQ(Music.Commands.back(), "close midifile");
}

class ScreenWithFileDialog : public ScreenFixture {
protected:
    ScreenWithFileDialog() : ScreenFixture(true) {}
};

TEST_F(ScreenWithFileDialog, OpenDialogListsTheStageSetsFirstAndCloseCancelsIt)
{
    const ShownDialog shown = LoadThroughRealDialog([&](QDialog&) { Screen->close(); },
                                                    [&] { return !Screen->isVisible(); });
    EXPECT_TRUE(shown.ExistingFileOnly);
    EXPECT_EQ(shown.Title, QStringLiteral("ステージセットを開く"));
    EXPECT_EQ(shown.Filters, QStringList({QStringLiteral("ステージセット(*.sts) (*.sts)"),
                                          QStringLiteral("すべてのファイル(*.*) (*)")}));
    // Shown without its details.
    EXPECT_EQ(shown.SelectedFilter, QStringLiteral("ステージセット(*.sts)"));
    EXPECT_EQ(Screen->windowTitle(), QStringLiteral("Rotavex"));
}

} // namespace
} // namespace rotavex::testing
