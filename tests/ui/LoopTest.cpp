// The frame loop inside the window's timer event: rate display, the pacing wait, the arm shown,
// and closing the window while the loop or one of its boxes holds the stack.
#include "ScreenFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

#include <cmath>

namespace rotavex::testing {
namespace {

using ScreenLoop = ScreenFixture;

// The rate shown in a caption "...  nFPS", or -1.
int ShownRate(const QString& caption)
{
    const auto match = QRegularExpression(QStringLiteral("  (\\d+)FPS$")).match(caption);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

TEST_F(ScreenLoop, CaptionShowsTheRateWhileTheArmTurnsOnTheField)
{
    Action("mnuFPS30")->trigger();
    LoadSet(WriteSpinSet());
    QString firstCaption, laterCaption;
    QImage field;
    At(300, [&] { firstCaption = Screen->windowTitle(); }); // after the first display
    At(1500, [&] {
        laterCaption = Screen->windowTitle();
        field = Screen->centralWidget()->grab().toImage();
        Action("mnuPause")->trigger();
    });
    Action("mnuStart")->trigger();
    ASSERT_TRUE(SpinUntil([&] { return !laterCaption.isEmpty() && !G().InFrameLoop; }));

    EXPECT_EQ(firstCaption, QStringLiteral("Rotavex - Spin  1FPS"));
    const int rate = ShownRate(laterCaption);
    EXPECT_GE(rate, 20) << laterCaption.toStdString();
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

// A busy wait reads the clock thousands of times a frame; the blocking wait a few times.
TEST_F(ScreenLoop, PacingWaitsInTheEventLoopInsteadOfSpinning)
{
    LoadSet(WriteSpinSet()); // 10 frames per second
    long readingsAtStart = 0;
    At(50, [&] { readingsAtStart = Clock.Readings; });
    At(1050, [&] { Action("mnuPause")->trigger(); });
    Action("mnuStart")->trigger();
    ASSERT_TRUE(SpinUntil([&] { return G().Ui.Menus.mnuPause.Checked && !G().InFrameLoop; }));
    const long perFrame = (Clock.Readings - readingsAtStart) / 10;
    EXPECT_LT(perFrame, 40) << Clock.Readings - readingsAtStart << " readings in about 10 frames";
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
    ASSERT_TRUE(SpinUntil([&] { return !Screen->isVisible(); }));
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
    ASSERT_TRUE(SpinUntil([&] { return !Screen->isVisible(); }));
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
    QString title, selectedFilter;
    QStringList filters;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !title.isEmpty()) return;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        Screen->close();
    });
    watcher.start(5);
    Action("mnuLoad")->trigger();
    ASSERT_TRUE(SpinUntil([&] { return !Screen->isVisible(); }));
    EXPECT_EQ(title, QStringLiteral("ステージセットを開く"));
    EXPECT_EQ(filters, QStringList({QStringLiteral("ステージセット(*.sts) (*.sts)"),
                                    QStringLiteral("すべてのファイル(*.*) (*)")}));
    EXPECT_EQ(selectedFilter, QStringLiteral("ステージセット(*.sts)")); // shown without its details
    EXPECT_EQ(Screen->windowTitle(), QStringLiteral("Rotavex"));
}

} // namespace
} // namespace rotavex::testing
