// SPDX-License-Identifier: GPL-3.0-or-later
// The window repaints only what changed; what it shows must still be the whole picture.
#include "ScreenFixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <string>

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

TEST_F(ScreenPaint, ALanguageSwitchRepaintsTheHeadings)
{
    LoadSet(WriteSpinSet());
    ExpectShownIsWhole("in Japanese");
    Action("mnuLangEn")->trigger();
    ExpectShownIsWhole("in English");
    Action("mnuLangJa")->trigger();
    ExpectShownIsWhole("in Japanese again");
}

// The field draws the panel labels itself; they must look as the labels would showing
// themselves over it: the same place, font, colour, alignment, wrapping and clipping, at every
// factor.
TEST_F(ScreenPaint, TheFieldDrawsEachLabelAsTheLabelWouldPaintItself)
{
    struct Case {
        const char* Name;
        const char* Text;
        QRgb Colour;
    };
    const QRgb panel = qRgb(128, 64, 64);
    const Case cases[] = {
        {"Score", "12345", panel},
        {"RemnantTime", "-37", qRgb(255, 0, 0)},
        {"HighScore", "2147483647999", panel},            // wider than its box
        {"StageName", "はじめの一歩 First Steps", panel}, // two lines
        {"StageName", "a stage name far too long for the two lines of the panel", panel},
        {"StageName", "tab\tin a name", panel},
        {"Label9", "残り時間", panel},
    };
    LoadSet(WriteSpinSet());
    QWidget* client = Screen->centralWidget();
    for (const char* zoom : {"mnuZoom1", "mnuZoom2"}) {
        Action(zoom)->trigger();
        const int factor = zoom[7] - '0';
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zoom) + " " + c.Text);
            QLabel* label = Label(c.Name);
            ASSERT_NE(label, nullptr);
            label->setText(QString());
            const QImage beneath = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
            label->setText(QString::fromUtf8(c.Text));
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, QColor(c.Colour));
            label->setPalette(palette);
            const QImage drawn = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The label painting itself at 1x over what lies beneath it, as a shown child would.
            QImage expected = beneath.scaled(beneath.size() / factor);
            label->render(&expected, label->pos(), QRegion(), QWidget::DrawChildren);
            expected = expected.scaled(beneath.size()); // nearest neighbour
            ASSERT_TRUE(expected != beneath);           // it drew its text
            EXPECT_TRUE(drawn == expected);
        }
    }
}

} // namespace
} // namespace rotavex::testing
