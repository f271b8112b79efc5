// SPDX-License-Identifier: GPL-3.0-or-later
// DrawStage: the pixels of the field, the pivot on the start cell, and pictures that fail.
#include "game/StageDrawing.h"

#include "fakes/Fakes.h"
#include "fakes/StageSets.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <fcntl.h>
#include <sys/stat.h>

namespace rotavex {
namespace {

const QColor Black(0, 0, 0);
const QColor Red(255, 0, 0);
const QColor Magenta(255, 0, 255);
const QColor Yellow(255, 255, 0);
const QColor White(255, 255, 255);
const QColor Green(0, 255, 0);
const QColor Cyan(0, 255, 255);
const QColor PanelGrey(10, 20, 30);

class DrawStageTest : public ::testing::Test {
protected:
    DrawStageTest()
    {
        g.SidePanel.fill(PanelGrey);
        testing::UseStageSet(g, f.Dir.Path() + "set.sts", 1);
        g.Ui.Stage.Text = "3";
    }

    // A stage of blockSize with every cell empty except those given by (row, column, value).
    void UseMap(std::int32_t blockSize, std::initializer_list<std::array<int, 3>> cells)
    {
        g.Stage.BlockSize = blockSize;
        g.StageMap.Fill(CellEmpty);
        for (const auto& [row, column, value] : cells)
            g.StageMap.Cell(row, column) = value;
    }

    // The one colour of all pixels of the cell, or an invalid colour when they differ.
    QColor CellColour(int row, int column) const
    {
        const int size = g.Stage.BlockSize;
        const QRgb first = g.Surface.pixel(FieldLeft + column * size, row * size);
        for (int y = row * size; y < (row + 1) * size && y < g.Surface.height(); ++y) {
            for (int x = FieldLeft + column * size; x < FieldLeft + (column + 1) * size; ++x) {
                if (g.Surface.pixel(x, y) != first) return QColor();
            }
        }
        return QColor(first);
    }

    QColor At(int x, int y) const { return QColor(g.Surface.pixel(x, y)); }

    testing::GameFixture f;
    Game& g = f.G;
};

TEST_F(DrawStageTest, CellsAreDrawnInThePaletteColours)
{
    for (const std::int32_t size : {LargeBlockSize, SmallBlockSize}) {
        SCOPED_TRACE(size);
        UseMap(size, {{4, 0, 0},
                      {4, 1, 1},
                      {4, 2, 2},
                      {4, 3, 3},
                      {4, 4, 4},
                      {4, 5, 5},
                      {4, 6, 6},
                      {4, 7, 7},
                      {4, 8, 8},
                      {4, 9, 9}});
        DrawStage(g);
        const QColor expected[] = {Red,   Magenta, Yellow, White, White, White,
                                   White, White,   Green,  Cyan,  Black};
        for (int column = 0; column <= 10; ++column) {
            EXPECT_EQ(CellColour(4, column), expected[column]) << "column " << column;
        }
        EXPECT_EQ(CellColour(0, 0), Black);
        EXPECT_EQ(At(0, 0), PanelGrey);
        EXPECT_EQ(At(103, 288), PanelGrey);
    }
}

TEST_F(DrawStageTest, ItemsAreCoveredOnHardWithoutTouchingTheirNeighbours)
{
    UseMap(LargeBlockSize, {{1, 0, 0}, {1, 1, 2}, {1, 2, 0}, {0, 1, 0}, {2, 1, 0}, {2, 2, 0}});
    for (const bool hard : {true, false}) {
        SCOPED_TRACE(hard);
        g.Ui.Menus.mnuDifHard.Checked = hard;
        g.Ui.Menus.mnuDifNormal.Checked = !hard;
        DrawStage(g);
        EXPECT_EQ(CellColour(1, 1), hard ? Black : Yellow);
        for (const auto& [row, column] : {std::pair{1, 0}, {1, 2}, {0, 1}, {2, 1}, {2, 2}}) {
            EXPECT_EQ(CellColour(row, column), Red) << row << "," << column;
        }
    }
}

TEST_F(DrawStageTest, BlackOutCellCoversExactlyOneCell)
{
    for (const std::int32_t size : {LargeBlockSize, SmallBlockSize}) {
        SCOPED_TRACE(size);
        UseMap(size, {{2, 2, 0}, {2, 3, 2}, {2, 4, 0}, {3, 3, 0}, {3, 4, 0}, {1, 3, 0}});
        DrawStage(g);
        BlackOutCell(g, 2, 3);
        EXPECT_EQ(CellColour(2, 3), Black);
        for (const auto& [row, column] : {std::pair{2, 2}, {2, 4}, {3, 3}, {3, 4}, {1, 3}}) {
            EXPECT_EQ(CellColour(row, column), Red) << row << "," << column;
        }
    }
}

TEST_F(DrawStageTest, PivotGoesToTheLastStartCellInRowOrder)
{
    struct Case {
        const char* Name;
        std::int32_t BlockSize;
        std::vector<std::pair<int, int>> Starts;
        int ExpectedX, ExpectedY;
    };
    const Case cases[] = {
        {"top-left, large cells", LargeBlockSize, {{0, 0}}, 109, 5},
        {"top-left, small cells", SmallBlockSize, {{0, 0}}, 106, 2},
        {"lowest row wins", LargeBlockSize, {{5, 2}, {3, 10}}, 104 + 25, 55},
        {"rightmost in the row wins", LargeBlockSize, {{5, 7}, {5, 2}}, 104 + 75, 55},
        {"bottom-right, small cells", SmallBlockSize, {{57, 65}}, 104 + 327, 287},
        {"no start cell: unchanged", LargeBlockSize, {}, 222, 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UseMap(c.BlockSize, {});
        for (const auto& [row, column] : c.Starts)
            g.StageMap.Cell(row, column) = CellStart;
        g.Play.PivotX = 222;
        g.Play.PivotY = 111;
        g.Play.ItemCount = 3;
        DrawStage(g);
        EXPECT_EQ(g.Play.PivotX, c.ExpectedX);
        EXPECT_EQ(g.Play.PivotY, c.ExpectedY);
        EXPECT_EQ(g.Play.ItemCount, 0);
    }
}

TEST_F(DrawStageTest, BeforeAnyStageOnlyTheClearedSurfaceIsDrawn)
{
    g.Stage.BlockSize = 0;
    g.Surface.fill(Qt::white);
    g.Play.PivotX = 222;
    g.Play.ItemCount = 2;
    DrawStage(g);
    QImage expected(g.Surface.size(), g.Surface.format());
    expected.fill(Qt::black);
    QPainter(&expected).drawImage(0, 0, g.SidePanel);
    EXPECT_TRUE(g.Surface == expected);
    EXPECT_EQ(g.Play.PivotX, 222);
    EXPECT_EQ(g.Play.ItemCount, 0);
}

// A picture whose every pixel has its own colour, so that any shift or scaling shows.
QImage PatternPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 100 + 50));
    }
    return picture;
}

TEST_F(DrawStageTest, BackgroundPictureReplacesTheBlocks)
{
    const QImage picture = PatternPicture(400, 300);
    ASSERT_TRUE(picture.save(QString::fromStdString(f.Dir.Path() + "bg.png")));
    g.Stage.BgFileName = "bg.png";
    UseMap(LargeBlockSize, {{0, 0, 0}, {3, 3, 2}, {4, 4, 8}});
    g.Ui.Menus.mnuDifHard.Checked = true;
    DrawStage(g);

    EXPECT_EQ(f.Messages.Texts, std::vector<std::string>{});
    for (const auto& [x, y] : {std::pair{0, 0}, {5, 5}, {329, 288}, {200, 100}, {150, 50}}) {
        EXPECT_EQ(At(FieldLeft + x, y), QColor(picture.pixel(x, y))) << x << "," << y;
    }
    EXPECT_EQ(CellColour(3, 3), Black); // the item, hidden on Hard
    // Over a picture no later block hides a box that is too large: the pixels around the item
    // show the picture.
    for (const auto& [x, y] : {std::pair{29, 30}, {40, 30}, {30, 29}, {30, 40}, {40, 40}}) {
        EXPECT_EQ(At(FieldLeft + x, y), QColor(picture.pixel(x, y))) << x << "," << y;
    }
    EXPECT_EQ(At(103, 0), PanelGrey);
    EXPECT_EQ(g.Play.PivotX, 104 + 45);
}

// A stage drawn again keeps its decoded picture while the file stays the same version, and reads
// the file again once it has changed.
TEST_F(DrawStageTest, BackgroundPictureIsDecodedAgainOnlyWhenItsFileChanged)
{
    const std::string path = f.Dir.Path() + "bg.bmp";
    const auto write = [&](QRgb colour, std::int64_t seconds) {
        QImage picture(330, 290, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(QString::fromStdString(path)));
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    g.Stage.BgFileName = "bg.bmp";
    UseMap(LargeBlockSize, {{4, 4, 8}});
    write(qRgb(255, 0, 0), 1'000'000);
    DrawStage(g);
    EXPECT_EQ(At(FieldLeft + 10, 10), QColor(255, 0, 0));

    // Another picture of the same size and time: taken for the same version, not read again.
    write(qRgb(0, 0, 255), 1'000'000);
    DrawStage(g);
    EXPECT_EQ(At(FieldLeft + 10, 10), QColor(255, 0, 0));

    write(qRgb(0, 0, 255), 1'000'001);
    DrawStage(g);
    EXPECT_EQ(At(FieldLeft + 10, 10), QColor(0, 0, 255));
}

TEST_F(DrawStageTest, BeyondASmallerPictureTheBackgroundStaysBlack)
{
    ASSERT_TRUE(PatternPicture(100, 50).save(QString::fromStdString(f.Dir.Path() + "bg.bmp")));
    g.Stage.BgFileName = "bg.bmp";
    UseMap(LargeBlockSize, {{10, 20, 0}});
    DrawStage(g);
    EXPECT_EQ(At(FieldLeft + 99, 49), QColor(99, 49, 50));
    EXPECT_EQ(At(FieldLeft + 100, 10), Black);
    EXPECT_EQ(At(FieldLeft + 10, 50), Black);
    EXPECT_EQ(CellColour(10, 20), Black); // no blocks over a picture
}

TEST_F(DrawStageTest, PictureThatCannotBeLoadedIsReportedOnceAndBlocksAreDrawn)
{
    f.WriteFile("broken.png", "not a picture");
    // A pipe of that name must not hang the drawing waiting for a writer.
    ASSERT_EQ(mkfifo((f.Dir.Path() + "pipe.png").c_str(), 0600), 0);
    UseMap(LargeBlockSize, {{0, 0, 1}});
    const auto message = [this](const std::string& name) {
        return "The background picture \"" + f.Dir.Path() + name +
               "\" of stage 3 cannot be loaded; the stage is drawn with blocks instead.";
    };
    struct Step {
        const char* Picture;
        bool Reported;
    };
    // Once per picture, until another picture fails.
    const Step steps[] = {{"missing.png", true}, {"missing.png", false}, {"broken.png", true},
                          {"broken.png", false}, {"missing.png", true},  {"pipe.png", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Picture);
        f.Messages.Texts.clear();
        g.Stage.BgFileName = step.Picture;
        DrawStage(g);
        EXPECT_EQ(f.Messages.Texts, step.Reported ? std::vector<std::string>{message(step.Picture)}
                                                  : std::vector<std::string>{});
        EXPECT_EQ(CellColour(0, 0), Magenta);
    }
}

} // namespace
} // namespace rotavex
