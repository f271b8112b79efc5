// SPDX-License-Identifier: GPL-3.0-or-later
// The window as it stands after start-up: menus, panel labels, size, and the painted field.
#include "ScreenFixture.h"

#include "game/Game.h"

#include <QMenu>
#include <QMenuBar>

namespace rotavex::testing {
namespace {

// Compares the freshly built window, reached through the fixture's Screen, Action and Label, with
// fixed expectations. Menu entries and panel labels are checked row by row against two tables, the
// menus' order as joined strings of object names, and the field by grabbing the central widget
// into an image and reading single pixels. The last test also changes state: it writes line
// coordinates into G().Ui, and Present() has to run between such a change and the next grab.
struct EntryCase {
    const char* Name;
    const char* Caption;
    QKeySequence Shortcut;
    bool Enabled;
    bool Checked;
};

// Captions are UTF-8 text in which & marks the mnemonic key. An empty {} shortcut requires that
// the entry has none, and a false in the last column also fits an entry that cannot be checked at
// all. Entries such as mnuWatchBest, mnuGhost and mnuZoom have no row, so only the order test
// below covers them.
const EntryCase StartUpEntries[] = {
    {"mnuStart", "スタート(&S)", QKeySequence(Qt::Key_F2), false, false},
    {"mnuPause", "一時停止(&P)", QKeySequence(Qt::Key_F3), false, false},
    {"mnuGameOver", "中断(&O)", QKeySequence(Qt::Key_F12), false, false},
    {"mnuLoad", "ステージデータのロード(&L)", QKeySequence(Qt::CTRL | Qt::Key_L), true, false},
    {"mnuQuit", "終了(&Q)", QKeySequence(Qt::CTRL | Qt::Key_Q), true, false},
    {"mnuKeyboard", "キーボード(&K)", {}, true, false},
    {"mnuMouse", "マウス(&M)", {}, true, true},
    {"mnuBGM", "BGM(&B)", {}, true, true},
    {"mnuSound", "効果音(&S)", {}, true, true},
    {"mnuDif", "難易度(&D)", {}, true, false},
    {"mnuDifHard", "難しい(&H)", {}, true, false},
    {"mnuDifNormal", "普通(&N)", {}, true, true},
    {"mnuDifEasy", "簡単(&E)", {}, true, false},
    {"mnuFPS", "fps(&F)", {}, true, false},
    {"mnuFPSNowait", "NoWait(&N)", {}, true, false},
    {"mnuFPS30", "30fps(&3)", {}, true, false},
    {"mnuFPS10", "10fps(&1)", {}, true, true},
    {"mnuFPS5", "5fps(&5)", {}, true, false},
    {"mnuBlockColor", "ブロックの色(&C)", {}, false, false},
    {"mnuShowHelp", "ヘルプ(&H)", QKeySequence(Qt::Key_F1), true, false},
    {"mnuVersion", "バージョン情報(&V)", {}, true, false},
};

using ScreenStartUp = ScreenFixture;

TEST_F(ScreenStartUp, MenuEntriesShowTheirCaptionsShortcutsAndStates)
{
    for (const EntryCase& c : StartUpEntries) {
        SCOPED_TRACE(c.Name);
        QAction* action = Action(c.Name);
        // The pointer is dereferenced below, so a missing entry ends the test here; the EXPECTs
        // after it let one run report every mismatch, each tagged with its row's name.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(c.Caption));
        EXPECT_EQ(action->shortcut(), c.Shortcut);
        EXPECT_EQ(action->isEnabled(), c.Enabled);
        EXPECT_EQ(action->isChecked(), c.Checked);
    }
}

// The menus hold their entries in order; "-" stands for a separator.
TEST_F(ScreenStartUp, MenusHoldTheirEntriesInOrder)
{
    const auto entries = [](const QMenu* menu) {
        QStringList names;
        for (const QAction* action : menu->actions())
            names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        return names.join(u' ');
    };
    const QList<QAction*> bar = Screen->menuBar()->actions();
    ASSERT_EQ(bar.size(), 3);
    EXPECT_EQ(bar[0]->text(), QStringLiteral("ファイル(&F)"));
    EXPECT_EQ(bar[1]->text(), QStringLiteral("オプション(&O)"));
    EXPECT_EQ(bar[2]->text(), QStringLiteral("ヘルプ(&H)"));
    EXPECT_EQ(entries(bar[0]->menu()),
              "mnuStart mnuPause mnuGameOver - mnuWatchBest mnuWatchLast - mnuLoad - mnuQuit");
    EXPECT_EQ(entries(bar[1]->menu()),
              "mnuKeyboard mnuMouse - mnuBGM mnuSound - mnuDif mnuFPS mnuBlockColor - mnuGhost "
              "mnuPauseWhenInactive - mnuLanguage - mnuZoom");
    EXPECT_EQ(entries(bar[2]->menu()), "mnuShowHelp mnuVersion");
    EXPECT_EQ(entries(Action("mnuDif")->menu()), "mnuDifHard mnuDifNormal mnuDifEasy");
    EXPECT_EQ(entries(Action("mnuFPS")->menu()), "mnuFPSNowait mnuFPS30 mnuFPS10 mnuFPS5");
    EXPECT_EQ(entries(Action("mnuLanguage")->menu()), "mnuLangJa mnuLangEn");
    EXPECT_EQ(entries(Action("mnuZoom")->menu()),
              "mnuZoom1 mnuZoom2 mnuZoom3 mnuZoom4 - mnuFullScreen");

    QStringList colours;
    for (const QAction* action : Action("mnuBlockColor")->menu()->actions())
        colours << action->text();
    EXPECT_EQ(colours.join(u' '),
              QStringLiteral("壁A(&A) 壁B(&B) アイテム(&I) スタート(&S) ゴール(&G)"));
}

struct LabelCase {
    const char* Name;
    const char* Text;
    // Left, top, width and height: {8, 8, 81, 17} covers x 8 to 88 and y 8 to 24.
    QRect Box;
    Qt::Alignment Align;
};

const LabelCase StartUpLabels[] = {
    {"Label1", "ステージ名", {8, 8, 81, 17}, Qt::AlignLeft},
    {"StageName", "未読み込み", {12, 32, 77, 33}, Qt::AlignLeft},
    {"Label3", "ステージ番号", {8, 72, 81, 17}, Qt::AlignLeft},
    {"Stage", "", {16, 96, 73, 17}, Qt::AlignRight},
    {"Label5", "ハイスコア", {8, 128, 81, 17}, Qt::AlignLeft},
    {"HighScore", "0", {16, 152, 73, 17}, Qt::AlignRight},
    {"Label7", "スコア", {8, 184, 81, 17}, Qt::AlignLeft},
    {"Score", "0", {16, 208, 73, 17}, Qt::AlignRight},
    {"Label9", "残り時間", {8, 240, 81, 17}, Qt::AlignLeft},
    {"RemnantTime", "0", {16, 264, 73, 17}, Qt::AlignRight},
};

TEST_F(ScreenStartUp, PanelLabelsShowTheirTextsInPlaceInThePanelColour)
{
    for (const LabelCase& c : StartUpLabels) {
        SCOPED_TRACE(c.Name);
        QLabel* label = Label(c.Name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.Text));
        EXPECT_EQ(label->geometry(), c.Box); // client pixels: the labels sit on the field widget
        EXPECT_EQ(label->parentWidget(), Screen->centralWidget());
        // The label's alignment may carry a vertical flag too; the mask drops it, so AlignLeft |
        // AlignVCenter still equals AlignLeft.
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, c.Align);
        EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), qRgb(128, 64, 64));
        EXPECT_FALSE(label->autoFillBackground()); // transparent over the side panel
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->font().pointSize(), 9);
    }
}

TEST_F(ScreenStartUp, ClientAreaIsFixedBelowTheMenuBar)
{
    EXPECT_EQ(Screen->windowTitle(), QStringLiteral("Rotavex"));
    const QWidget* client = Screen->centralWidget();
    EXPECT_EQ(client->size(), QSize(434, 289));
    EXPECT_EQ(client->y(), Screen->menuBar()->height());
    // Menu bar and client must add up to the full height, so anything else stacked in the window,
    // such as a status bar, would fail here.
    EXPECT_EQ(Screen->height(), Screen->menuBar()->height() + 289);
    EXPECT_EQ(Screen->minimumSize(), Screen->maximumSize()); // cannot be resized
    EXPECT_FALSE(Screen->windowFlags() & Qt::WindowMaximizeButtonHint);
}

// Client pixels and colours of the painted field.
QRgb FieldPixel(const QImage& field, int x, int y)
{
    // pixel() returns 0xAARRGGBB. Dropping the alpha byte makes opaque black, 0xFF000000, compare
    // equal to 0x000000.
    return field.pixel(x, y) & 0xFFFFFF;
}

TEST_F(ScreenStartUp, FieldShowsTheSurfaceWithTheLinesStackedArmOnTop)
{
    // Taken before the lines are shown, this proves that (300, 100) is black on its own, so a
    // colour found there later comes from the lines.
    const QImage before = Screen->centralWidget()->grab().toImage();
    // The side panel's speckle is silver and white, the field black.
    const QRgb panel = FieldPixel(before, 50, 280);
    EXPECT_TRUE(panel == 0xC0C0C0 || panel == 0xFFFFFF);
    EXPECT_EQ(FieldPixel(before, 300, 100), 0x000000u);

    // The arm crosses the tip dot at (300, 100) and the oldest trail segment at (330, 100).
    Controls& ui = G().Ui;
    // Each line is x1, y1, x2, y2. Line1 is the arm, Line2 to Line4 the trail from newest to
    // oldest, and Line5, with both ends equal, the tip dot. Line3 touches none of the others, so
    // its colour can be read alone.
    ui.Line1 = {250, 100, 350, 100};
    ui.Line2 = {300, 50, 300, 90};
    ui.Line3 = {200, 200, 260, 200};
    ui.Line4 = {330, 80, 330, 120};
    ui.Line5 = {300, 100, 300, 100};
    ui.LinesVisible = true;
    Screen->Present();
    const QImage shown = Screen->centralWidget()->grab().toImage();
    EXPECT_EQ(FieldPixel(shown, 270, 100), 0x808080u); // the arm
    EXPECT_EQ(FieldPixel(shown, 300, 100), 0x808080u); // the arm over the dot
    // Were the trail drawn last, this would be 0x404040, the colour the same segment shows ten
    // pixels lower, clear of the arm.
    EXPECT_EQ(FieldPixel(shown, 330, 100), 0x808080u); // the arm over the trail
    EXPECT_EQ(FieldPixel(shown, 330, 110), 0x404040u); // the oldest trail segment
    EXPECT_EQ(FieldPixel(shown, 300, 60), 0xE0E0E0u);  // the newest one
    EXPECT_EQ(FieldPixel(shown, 230, 200), 0x808080u);
    // The dot spans x 299 to 301 and y 99 to 101, but the arm covers its middle row. Two opposite
    // corners are therefore read, and (302, 102) lies just outside.
    EXPECT_EQ(FieldPixel(shown, 301, 101), 0xFFFFFFu); // the 3 x 3 tip dot around its point
    EXPECT_EQ(FieldPixel(shown, 299, 99), 0xFFFFFFu);
    EXPECT_EQ(FieldPixel(shown, 302, 102), 0x000000u);

    // The coordinates stay set; clearing the flag alone must bring back black where the arm and
    // the dot were.
    ui.LinesVisible = false;
    Screen->Present();
    const QImage hidden = Screen->centralWidget()->grab().toImage();
    EXPECT_EQ(FieldPixel(hidden, 270, 100), 0x000000u);
    EXPECT_EQ(FieldPixel(hidden, 301, 101), 0x000000u);
}

} // namespace
} // namespace rotavex::testing
