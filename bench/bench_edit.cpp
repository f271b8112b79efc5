// SPDX-License-Identifier: GPL-3.0-or-later
// rotavex-edit: opening the bundled set and its first paint, and what a pencil stroke costs on
// the map at 4x. Prints what it measures; asserts nothing.
#include "editor/EditorWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class SilentPrompts final : public rotavex::EditorPrompts {
public:
    QString AskSetPath(QWidget*, const QString&, const QString&) override { return {}; }
    QString AskOpenPath(QWidget*, const QString&) override { return {}; }
    QString AskPicture(QWidget*, const QString&) override { return {}; }
    QString AskSetName(QWidget*, const QString&) override { return {}; }
    Unsaved AskUnsaved(QWidget*, const QString&) override { return Unsaved::Discard; }
    void Tell(QWidget*, const QString& message) override
    {
        std::fprintf(stderr, "bench_edit: %s\n", message.toLocal8Bit().constData());
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    for (const auto& entry : std::filesystem::directory_iterator(ROTAVEX_BUNDLED_STAGES))
        std::filesystem::copy_file(entry.path(), work.path().toStdString() + "/" +
                                                     entry.path().filename().string());
    const QString set = work.path() + QStringLiteral("/rotavex.sts");
    SilentPrompts prompts;

    constexpr int Runs = 10;
    std::vector<double> open, firstPaint;
    for (int run = 0; run < Runs; ++run) {
        rotavex::EditorWindow window({prompts, work.path(), work.path()});
        window.show();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        window.OpenSet(set);
        open.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // Drawn whole, as the first expose of the window asks.
        const QPixmap shown = window.grab();
        firstPaint.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("open the bundled set (12 stages, 12 maps)   %8.2f ms (median of %d)\n",
                Median(open), Runs);
    std::printf("  ... and the window's first paint          %8.2f ms\n", Median(firstPaint));

    // A set of 16,000 stages on one map: opening reads the set's file once, so it takes time in
    // proportion to the set's size.
    constexpr int ManyStages = 16000;
    std::string many =
        "[StageSet]\r\nSetName=Many\r\nStages=" + std::to_string(ManyStages) + "\r\n";
    for (int n = 1; n <= ManyStages; ++n) {
        many += "\r\n[Stage" + std::to_string(n) + "]\r\nFileName=stage01.map\r\nStageName=S" +
                std::to_string(n) +
                "\r\nTime=300\r\nRadius=40\r\nBlockSize=Large\r\nBG=\r\n"
                "BGM=1\r\nHighScore=0\r\n";
    }
    const QString manyPath = work.path() + QStringLiteral("/many.sts");
    {
        QFile file(manyPath);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(many.data(), static_cast<qint64>(many.size())) !=
                static_cast<qint64>(many.size()))
            return 1;
    }
    {
        rotavex::EditorWindow window({prompts, work.path(), work.path()});
        window.show();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        window.OpenSet(manyPath);
        std::printf("open a set of %d stages on one map       %8.2f ms\n", ManyStages,
                    static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }

    // Strokes of the pencil across the map at 4x, on a stage of small cells (66 x 58): each mouse
    // move paints its cells, and the whole map is drawn again (1320 x 1160 pixels), more than
    // the window system asks for, which is the cells changed.
    rotavex::EditorWindow window({prompts, work.path(), work.path()});
    window.show();
    window.OpenSet(set);
    window.SelectStage(8);
    rotavex::MapCanvas& canvas = window.Canvas();
    canvas.SetZoom(4);
    constexpr int Strokes = 20;
    constexpr int Moves = 60;
    std::vector<double> perStroke, perMove, perMoveRegion;
    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    for (int stroke = 0; stroke < Strokes; ++stroke) {
        window.ChoosePaintValue(stroke % 2 == 0 ? 0 : -1);
        const int y = 20 + stroke * 40 % 1100;
        QElapsedTimer timer;
        timer.start();
        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(10, y));
        QPoint previous(10, y);
        for (int move = 1; move <= Moves; ++move) {
            const QPoint at(10 + move * 21, y + move % 7);
            QElapsedTimer one;
            one.start();
            QTest::mouseMove(&canvas, at);
            if (move % 2 == 0) {
                canvas.render(&target);
                perMove.push_back(static_cast<double>(one.nsecsElapsed()) / 1e6);
            } else {
                // Only the cells between the two mouse positions, with a cell's margin.
                const QRect changed = QRect(previous, at).normalized().adjusted(-20, -20, 20, 20);
                canvas.render(&target, changed.topLeft(), QRegion(changed));
                perMoveRegion.push_back(static_cast<double>(one.nsecsElapsed()) / 1e6);
            }
            previous = at;
        }
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(10 + Moves * 21, y));
        canvas.render(&target);
        perStroke.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("pencil stroke at 4x, %d moves over 66 cells %8.2f ms (median of %d)\n", Moves,
                Median(perStroke), Strokes);
    std::printf("  one mouse move and the whole map drawn    %8.3f ms (median)\n", Median(perMove));
    std::printf("  one mouse move and its cells drawn        %8.3f ms (median)\n",
                Median(perMoveRegion));
    std::printf("  undo steps recorded                       %8d\n",
                window.Session().History().count());
    return 0;
}
