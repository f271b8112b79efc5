// SPDX-License-Identifier: GPL-3.0-or-later
// The client area at 2x to 4x and in full screen: the 1x picture scaled without smoothing,
// mouse motion counted in client pixels, and the choice remembered.
#include "ScreenFixture.h"

#include "game/Commands.h"
#include "game/PlayerInput.h"
#include "ui/Preferences.h"
#include "ui/WindowPlacement.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWindow>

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

struct PlaceCase {
    QRect Old;
    QSize Size;
    QRect Expected;
};
// On a work area of 1000 x 800 pixels whose top-left corner is at (0, 30): a panel above it.
const PlaceCase PlaceCases[] = {
    {{300, 300, 100, 100}, {200, 150}, {250, 275, 200, 150}}, // room: the centre stays
    {{850, 650, 100, 100}, {300, 300}, {700, 530, 300, 300}}, // pushed in from the right and bottom
    {{-50, 0, 100, 100}, {100, 100}, {0, 30, 100, 100}},      // in from the left and top
    {{400, 400, 100, 100}, {1200, 900}, {0, 30, 1200, 900}},  // too large: its top-left inside
};

TEST(WindowPlacement, TheFrameKeepsItsCentreWhereItCanAndLiesInside)
{
    const QRect available(0, 30, 1000, 800);
    for (const PlaceCase& c : PlaceCases) {
        SCOPED_TRACE(c.Expected.x());
        EXPECT_EQ(PlaceInside(c.Old, c.Size, available), c.Expected);
    }
}

// The window on one of the offscreen platform's screens: a large primary one, SXGA (1280 x 1024)
// and FullHD (1920 x 1080) beside it.
class ScreenZoomFits : public ScreenZoom {
protected:
    static QScreen* Named(const QString& name)
    {
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name() == name) return screen;
        ADD_FAILURE() << "no offscreen screen " << name.toStdString();
        return QGuiApplication::primaryScreen();
    }

    // Puts the window's frame at (x, y) of screen, in that screen's pixels.
    void PutOn(QScreen* screen, QPoint at)
    {
        Screen->setScreen(screen);
        Screen->move(screen->geometry().topLeft() + at);
        QCoreApplication::processEvents();
    }

    // A new window started as the program starts it, with factor remembered, on screen.
    void StartOn(QScreen* screen, int factor, bool fullScreen = false)
    {
        Screen.reset();
        Screen =
            std::make_unique<GameScreen>(ScreenDevices{Clock, Music, Effects, Profiles, &Dialog});
        Screen->setScreen(screen);
        Screen->SetZoom(factor);
        Screen->RunStartUp(Dir.Path());
        if (fullScreen)
            Screen->SetFullScreen(true);
        else
            Screen->show();
        QCoreApplication::processEvents();
    }

    void ExpectInside(QScreen* screen)
    {
        EXPECT_TRUE(screen->availableGeometry().contains(Screen->frameGeometry()))
            << "frame " << Rect(Screen->frameGeometry()) << " on "
            << Rect(screen->availableGeometry());
    }

    static std::string Rect(const QRect& r)
    {
        return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
               std::to_string(r.x()) + "+" + std::to_string(r.y());
    }

    QAction* Zoom(int factor) const { return Action(("mnuZoom" + std::to_string(factor)).c_str()); }
};

TEST_F(ScreenZoomFits, FactorsWhoseWindowCannotFitAreGreyedWithTheReason)
{
    const struct {
        const char* Screen;
        int Largest; // the largest factor whose window fits
    } cases[] = {{"SXGA", 2}, {"FullHD", 3}, {"Large", 4}};
    auto* menu = Screen->findChild<QMenu*>(QStringLiteral("mnuZoomMenu"));
    ASSERT_NE(menu, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Screen);
        PutOn(Named(QString::fromLatin1(c.Screen)), {10, 10});
        menu->popup(Screen->geometry().center()); // the player opens the menu on that screen
        for (int factor = 1; factor <= 4; ++factor) {
            SCOPED_TRACE(factor);
            const bool fits = factor <= c.Largest;
            EXPECT_EQ(Zoom(factor)->isEnabled(), fits);
            EXPECT_EQ(Zoom(factor)->statusTip().isEmpty(), fits);
        }
        menu->hide();
    }
}

TEST_F(ScreenZoomFits, AZoomChangeKeepsTheWholeFrameOnTheScreen)
{
    QScreen* fullHd = Named(QStringLiteral("FullHD"));
    const struct {
        QPoint At; // where the 1x frame is, in the screen's pixels
        int Factor;
        bool CentreStays;
    } cases[] = {
        {{700, 350}, 2, true},   // room around it
        {{700, 350}, 3, true},   //
        {{1400, 700}, 3, false}, // near the bottom-right corner: moved in
        {{1400, 700}, 2, false}, //
        {{100, -40}, 1, false},  // the title bar above the screen: back on it at 1x
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Rect(QRect(c.At, QSize(c.Factor, c.Factor))));
        Zoom(1)->trigger();
        PutOn(fullHd, c.At);
        const QPoint centre = Screen->frameGeometry().center();
        Zoom(c.Factor)->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(Screen->centralWidget()->size(), QSize(434, 289) * c.Factor);
        ExpectInside(fullHd);
        if (c.CentreStays) {
            EXPECT_LE((Screen->frameGeometry().center() - centre).manhattanLength(), 2);
        }
    }
}

TEST_F(ScreenZoomFits, ARememberedFactorThatNoLongerFitsStartsAtTheLargestThatDoes)
{
    const struct {
        const char* Screen;
        int Remembered, Started;
    } cases[] = {
        {"SXGA", 4, 2}, {"SXGA", 3, 2}, {"FullHD", 4, 3}, {"FullHD", 3, 3}, {"Large", 4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Screen) + " " + std::to_string(c.Remembered));
        QScreen* screen = Named(QString::fromLatin1(c.Screen));
        StartOn(screen, c.Remembered);
        EXPECT_TRUE(Zoom(c.Started)->isChecked());
        EXPECT_EQ(Screen->centralWidget()->size(), QSize(434, 289) * c.Started);
        ExpectInside(screen);
    }
}

// The fixed size reaches the window manager as its minimum and maximum size; one that honours
// them cannot make the window as large as the screen while they stay.
TEST_F(ScreenZoomFits, FullScreenLiftsTheFixedSizeAndPutsItBackAfter)
{
    QScreen* fullHd = Named(QStringLiteral("FullHD"));
    for (const bool atStartUp : {false, true}) {
        SCOPED_TRACE(atStartUp);
        if (atStartUp) {
            StartOn(fullHd, 2, true);
        } else {
            StartOn(fullHd, 2);
            Action("mnuFullScreen")->trigger();
        }
        ASSERT_TRUE(SpinUntil([&] { return Screen->isFullScreen(); }));
        const QSize screenSize = fullHd->geometry().size();
        EXPECT_TRUE(Window()->minimumSize().width() <= screenSize.width() &&
                    Window()->minimumSize().height() <= screenSize.height());
        EXPECT_TRUE(Window()->maximumSize().width() >= screenSize.width() &&
                    Window()->maximumSize().height() >= screenSize.height());

        Action("mnuFullScreen")->trigger();
        ASSERT_TRUE(SpinUntil([&] { return !Screen->isFullScreen(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(Screen->centralWidget()->size(), QSize(868, 578));
        EXPECT_EQ(Window()->minimumSize(), Screen->size());
        EXPECT_EQ(Window()->maximumSize(), Screen->size());
    }
}

} // namespace
} // namespace rotavex::testing
