// SPDX-License-Identifier: GPL-3.0-or-later
// The window repaints only what changed; what it shows must still be the whole picture.
#include "ScreenFixture.h"

#include <QCoreApplication>
#include <QScreen>
#include <QWindow>

namespace rotavex::testing {
namespace {

class ScreenPaint : public ScreenFixture {
protected:
    // What the window shows now, built up from its partial repaints, against a full drawing.
    void ExpectShownIsWhole(const char* when)
    {
        SCOPED_TRACE(when);
        QCoreApplication::processEvents(); // the pending repaints
        QWidget* client = Screen->centralWidget();
        const QPoint at = client->mapTo(Screen.get(), QPoint(0, 0));
        const QImage shown =
            Screen->screen()
                ->grabWindow(Screen->winId(), at.x(), at.y(), client->width(), client->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage whole = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), whole.size());
        EXPECT_TRUE(shown == whole);
    }

    // Plays until Pause is chosen from within the loop.
    void PlayThenPause(int delayMs)
    {
        At(delayMs, [&] { Action("mnuPause")->trigger(); });
        if (G().Ui.Menus.mnuPause.Checked)
            Action("mnuPause")->trigger(); // resume
        else
            Action("mnuStart")->trigger();
        ASSERT_TRUE(
            SpinUntil([&] { return G().Ui.Menus.mnuPause.Checked && !G().InFrameLoop; }, 30000));
    }
};

TEST_F(ScreenPaint, PartialRepaintsAddUpToTheWholePictureAtEveryFactor)
{
    for (const char* zoom : {"mnuZoom1", "mnuZoom3"}) {
        SCOPED_TRACE(zoom);
        Action(zoom)->trigger();
        Action("mnuKeyboard")->trigger();
        LoadSet(WriteSpinSet());
        ExpectShownIsWhole("loaded");
        PlayThenPause(300);
        ExpectShownIsWhole("the arm turning");
        PlayThenPause(300);
        ExpectShownIsWhole("turning further");
        // The death animation draws its circles on the surface.
        At(50, [&] { Action("mnuGameOver")->trigger(); });
        PlayThenPause(400);
        ExpectShownIsWhole("dying");
        Action("mnuPause")->trigger();
        ASSERT_TRUE(
            SpinUntil([&] { return G().Ui.Menus.mnuStart.Enabled && !G().InFrameLoop; }, 30000));
        ExpectShownIsWhole("after the game");
    }
}

} // namespace
} // namespace rotavex::testing
