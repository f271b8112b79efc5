// SPDX-License-Identifier: GPL-3.0-or-later
// The client area at 2x to 4x and in full screen: the 1x picture scaled without smoothing,
// mouse motion counted in client pixels, and the choice remembered.
#include "ScreenFixture.h"

#include "game/Commands.h"
#include "game/PlayerInput.h"
#include "ui/Preferences.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>

namespace rotavex::testing {
namespace {

class ScreenZoom : public ScreenFixture {
protected:
    ScreenZoom() : m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Dir.Path() + "config"));
    }
    ~ScreenZoom() override { qputenv("XDG_CONFIG_HOME", m_config); }

    QImage Client() const
    {
        return Screen->centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // A game in keyboard mode, paused: the field, the arm and its trail and every label show.
    void PausedGame()
    {
        Action("mnuKeyboard")->trigger();
        LoadSet(WriteSpinSet());
        // The loop runs inside the timer's event: a pause from within it ends the run.
        At(300, [&] { Action("mnuPause")->trigger(); });
        Action("mnuStart")->trigger();
        ASSERT_TRUE(
            SpinUntil([&] { return G().Ui.Menus.mnuPause.Checked && !G().InFrameLoop; }, 30000));
    }

private:
    QByteArray m_config;
};

TEST_F(ScreenZoom, EveryFactorDrawsTheOneTimesPictureScaledExactly)
{
    PausedGame();
    const QImage one = Client();
    ASSERT_EQ(one.size(), QSize(434, 289));
    for (const int factor : {2, 3, 4, 1}) {
        SCOPED_TRACE(factor);
        Action(("mnuZoom" + std::to_string(factor)).c_str())->trigger();
        const QImage scaled = Client();
        EXPECT_EQ(scaled,
                  one.scaled(one.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        EXPECT_EQ(Screen->centralWidget()->size(), QSize(434, 289) * factor);
        EXPECT_TRUE(Action(("mnuZoom" + std::to_string(factor)).c_str())->isChecked());
        EXPECT_EQ(Label("RemnantTime")->text(), QString::fromStdString(G().Ui.RemnantTime.Text));
    }
}

TEST_F(ScreenZoom, FullScreenCentresTheClientOnBlack)
{
    PausedGame();
    const QImage one = Client();
    Action("mnuFullScreen")->trigger();
    ASSERT_TRUE(SpinUntil([&] { return Screen->isFullScreen(); }, 30000));
    QCoreApplication::processEvents();
    const QImage full = Client();
    const QSize area = full.size();
    const int factor = std::min(area.width() / 434, area.height() / 289);
    ASSERT_GE(factor, 1);
    const QRect client((area.width() - 434 * factor) / 2, (area.height() - 289 * factor) / 2,
                       434 * factor, 289 * factor);
    EXPECT_EQ(full.copy(client),
              one.scaled(one.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    if (client.left() > 0) {
        EXPECT_EQ(full.pixel(0, area.height() / 2), qRgb(0, 0, 0));
    }
    if (client.top() > 0) {
        EXPECT_EQ(full.pixel(area.width() / 2, 0), qRgb(0, 0, 0));
    }

    Action("mnuFullScreen")->trigger();
    ASSERT_TRUE(SpinUntil([&] { return !Screen->isFullScreen(); }, 30000));
    EXPECT_EQ(Client(), one);
}

// Mouse mode counts client pixels: at 3x, three screen pixels of motion move the pivot one, and
// motion of less than three pixels in a frame is kept for the next: after every frame the pivot
// has moved the screen pixels so far divided by 3, rounded down.
TEST_F(ScreenZoom, MouseMotionAtThreeTimesCountsClientPixels)
{
    Action("mnuZoom3")->trigger();
    LoadSet(WriteSpinSet());
    Game& game = G();
    Start(game); // the cursor is held at the window's centre
    const int startX = game.Play.PivotX;
    struct Step {
        int ScreenPixels, PivotMoved;
    };
    const Step steps[] = {{3, 1}, {2, 1}, {2, 2}, {2, 3}, {-1, 2}, {-6, 0}, {30, 10}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ScreenPixels);
        QCursor::setPos(QCursor::pos() + QPoint(step.ScreenPixels, 0));
        ApplyMouseInput(game);
        EXPECT_EQ(game.Play.PivotX - startX, step.PivotMoved);
    }
}

TEST_F(ScreenZoom, TheChoiceIsRememberedAndADamagedFileIsIgnored)
{
    Action("mnuZoom2")->trigger();
    EXPECT_EQ(LoadPreferences().Zoom, 2);
    Action("mnuZoom4")->trigger();
    EXPECT_EQ(LoadPreferences().Zoom, 4);

    for (const char* damaged : {"\xff\xfe[window\nzoom=9", "[window]\nzoom=x\nfullScreen=1\n"}) {
        SCOPED_TRACE(damaged);
        QFile file(PreferencesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        EXPECT_EQ(LoadPreferences(), Preferences{});
    }
}

} // namespace
} // namespace rotavex::testing
