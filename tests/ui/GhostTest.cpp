// SPDX-License-Identifier: GPL-3.0-or-later
// The ghost in the window: the best run's arm drawn under the player's at the frame the game is
// at, and the partial repaints keeping up with it.
#include "ScreenFixture.h"

#include "game/Commands.h"
#include "game/HeadlessReplay.h"
#include "game/PlayerInput.h"
#include "runs/RunStore.h"
#include "ui/Preferences.h"

#include <QCoreApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace rotavex::testing {
namespace {

constexpr int Patience = 30'000;

// Pauses the game after its frame n, from inside the loop.
struct PauseAfter final : FrameObserver {
    explicit PauseAfter(int n) : Frame(n) {}
    void AfterFrame(Game& game, FrameResult) override
    {
        if (++Frames == Frame) PauseOrResume(game);
    }
    int Frame;
    int Frames = 0;
};

class ScreenGhost : public ScreenFixture {
protected:
    // One stage of 10-pixel cells: the start cell at row 14, column 16 (pivot (269, 145)), an arm
    // of 40, and goal cells 70 to 90 pixels from the pivot, which only a moved pivot brings the
    // tip to.
    std::string WriteRingSet()
    {
        auto ring = BlankMap(29, 33);
        for (std::size_t row = 0; row < ring.size(); ++row) {
            for (std::size_t column = 0; column < ring[row].size(); ++column) {
                const double x = 104.0 + 10.0 * static_cast<double>(column) + 5 - 269;
                const double y = 10.0 * static_cast<double>(row) + 5 - 145;
                const double distance = std::hypot(x, y);
                if (distance >= 70 && distance <= 90) ring[row][column] = '9';
            }
        }
        ring[14][16] = '8';
        Dir.Write("ring.map", JoinMap(ring));
        return Dir.Write("ring.sts", StageSetText({Stage({{"FileName", "ring.map"},
                                                          {"Time", "300"},
                                                          {"Radius", "40"},
                                                          {"BlockSize", "Large"},
                                                          {"HighScore", "0"}})},
                                                  "Ring"));
    }

    bool Ready() { return Action("mnuStart")->isEnabled() && !G().InFrameLoop; }

    // Clears the ring holding Up from Start: the best run, whose pivot climbs 7 pixels a frame.
    Plan RecordBestRun(const std::string& setPath)
    {
        Action("mnuStart")->trigger();
        Screen->CallGameFunction([](Game& game) { OnKeyDown(game, KeyUp); });
        EXPECT_TRUE(SpinUntil([this] { return Ready(); }, Patience));
        Screen->CallGameFunction([](Game& game) { OnKeyUp(game, KeyUp); });
        RunStore runs(RunsFolder());
        std::string problem;
        std::optional<Plan> best = runs.Best(setPath, 1, Difficulty::Normal, problem);
        EXPECT_TRUE(best) << problem;
        return best.value_or(Plan{});
    }

    QImage Field() { return Screen->centralWidget()->grab().toImage(); }
};

// Ghost pixels: its pale blue over the black field, clearly blue.
bool IsGhost(QRgb pixel)
{
    return qBlue(pixel) > 90 && qBlue(pixel) > qRed(pixel) + 40;
}

// How many of the points along line, away from its ends, show the ghost at most a pixel off
// (a line of 2 pixels steps from row to row).
int GhostPixelsAlong(const QImage& field, const ArmLine& line, int points)
{
    int ghost = 0;
    for (int i = 1; i <= points; ++i) {
        const double t = 0.2 + 0.6 * i / (points + 1);
        const int x = qRound(line.X1 + (line.X2 - line.X1) * t);
        const int y = qRound(line.Y1 + (line.Y2 - line.Y1) * t);
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx)
                near = near || IsGhost(field.pixel(x + dx, y + dy));
        }
        ghost += near;
    }
    return ghost;
}

TEST_F(ScreenGhost, TheRecordedArmIsDrawnAtTheFrameTheGameIsAt)
{
    Action("mnuKeyboard")->trigger();
    Action("mnuFPSNowait")->trigger();
    const std::string setPath = WriteRingSet();
    LoadSet(setPath);
    const Plan best = RecordBestRun(setPath);
    ReplayOutcome outcome;
    ASSERT_EQ(RunMismatch(setPath, best, &outcome), std::nullopt);
    constexpr int N = 4;
    ASSERT_GT(outcome.Arms.size(), static_cast<std::size_t>(N));

    Action("mnuGhost")->trigger();
    ASSERT_TRUE(Action("mnuGhost")->isChecked());
    PauseAfter pause(N);
    Attach(G(), pause);
    Action("mnuStart")->trigger(); // the player does nothing: the arm turns around the start
    ASSERT_TRUE(
        SpinUntil([&] { return G().Ui.Menus.mnuPause.Checked && !G().InFrameLoop; }, Patience));
    Detach(G(), pause);

    const ArmLine& ghost = outcome.Arms[N - 1];
    // The recorded pivot has climbed 7 pixels a frame: the ghost lies apart from the arm now.
    ASSERT_LT(ghost.Y1, G().Ui.Line1.Y1 - 20);
    const QImage withGhost = Field();
    EXPECT_EQ(GhostPixelsAlong(withGhost, ghost, 10), 10);
    EXPECT_EQ(GhostPixelsAlong(withGhost, G().Ui.Line1, 10), 0) << "the player's arm is grey";
    // Not the ghost of another frame: the one before lay elsewhere.
    const ArmLine& before = outcome.Arms[N - 2];
    EXPECT_LE(GhostPixelsAlong(withGhost, before, 10), 2);

    Action("mnuGhost")->trigger();
    EXPECT_EQ(GhostPixelsAlong(Field(), ghost, 10), 0) << "turned off";
    Action("mnuGameOver")->trigger();
    ASSERT_TRUE(SpinUntil([this] { return Ready(); }, Patience));
}

// What the window shows, built up from its partial repaints, is the whole picture with the
// ghost too: its old and new places are repainted.
TEST_F(ScreenGhost, PartialRepaintsFollowTheGhost)
{
    Action("mnuKeyboard")->trigger();
    Action("mnuFPS30")->trigger();
    const std::string setPath = WriteRingSet();
    LoadSet(setPath);
    RecordBestRun(setPath);
    Action("mnuGhost")->trigger();
    QWidget* client = Screen->centralWidget();
    for (int frame : {2, 5, 9, 20}) {
        SCOPED_TRACE(frame);
        PauseAfter pause(frame);
        Attach(G(), pause);
        Action("mnuStart")->trigger();
        ASSERT_TRUE(
            SpinUntil([&] { return G().Ui.Menus.mnuPause.Checked && !G().InFrameLoop; }, Patience));
        Detach(G(), pause);
        QCoreApplication::processEvents(); // the pending repaints
        const QPoint at = client->mapTo(Screen.get(), QPoint(0, 0));
        const QImage shown =
            Screen->screen()
                ->grabWindow(Screen->winId(), at.x(), at.y(), client->width(), client->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage whole = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(shown == whole);
        Action("mnuGameOver")->trigger();
        ASSERT_TRUE(SpinUntil([this] { return Ready(); }, Patience));
    }
}

// The preferences file lives in the test's own folder.
class GhostPreferences : public ScreenFixture {
protected:
    void SetUp() override
    {
        m_runConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Dir.Path() + "config"));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_runConfig); }

private:
    QByteArray m_runConfig;
};

TEST_F(GhostPreferences, TheChoiceIsRememberedAndTheOtherPreferencesKept)
{
    EXPECT_FALSE(Action("mnuGhost")->isChecked()); // off at first
    SavePreferences({3, true, QStringLiteral("en")});
    Action("mnuGhost")->trigger();
    EXPECT_EQ(LoadPreferences(), (Preferences{3, true, QStringLiteral("en"), true}));
    Action("mnuGhost")->trigger();
    EXPECT_EQ(LoadPreferences(), (Preferences{3, true, QStringLiteral("en"), false}));
    // As the next start does.
    Screen->ShowGhost(true);
    EXPECT_TRUE(Action("mnuGhost")->isChecked());
}

} // namespace
} // namespace rotavex::testing
