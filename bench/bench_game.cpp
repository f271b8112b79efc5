// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the game logic where players feel it: one live frame, and loading and drawing a stage
// of the largest kind (58 x 66 cells of 5 pixels), with blocks and with a background picture.
#include "game/Commands.h"
#include "game/FrameLoop.h"
#include "game/Game.h"
#include "game/QuietPorts.h"
#include "game/StageLoading.h"
#include "game/StartUp.h"
#include "platform/PrivateProfile.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

using namespace rotavex;

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so it can be read as soon as the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A maze-like 58 x 66 map: walls, items and free cells, a start in the middle, no goal.
std::string LargeMap()
{
    std::string text;
    for (int row = 0; row < 58; ++row) {
        for (int column = 0; column < 66; ++column) {
            const bool border = row == 0 || row == 57 || column == 0 || column == 65;
            // Later rules overwrite earlier ones: at row 7, column 57 the first sum is 220, a
            // multiple of 11, which gives '1', then the second is 92, a multiple of 23, which
            // makes it '2'.
            char c = border ? '0' : ((row * 7 + column * 3) % 11 == 0 ? '1' : ' ');
            if ((row * 5 + column) % 23 == 0 && !border) c = '2';
            if (row == 29 && column == 33) c = '8';
            // Clears rows 25 to 33 and columns 29 to 37 around the start, sparing the '8' itself.
            // At 5 pixels a cell that leaves 22.5 pixels from the middle of the start cell to each
            // side, just more than the Radius=20 of the stages.
            if (row > 24 && row < 34 && column > 28 && column < 38 && c != '8') c = ' ';
            text += c;
        }
        text += "\r\n";
    }
    return text;
}

struct Timing {
    double Median, P99;
};

// Times each run by itself and picks from the sorted times, so runs must be at least 1. With 200
// runs the median is element 100 and the P99 element 198, the second slowest.
Timing Measure(int runs, const std::function<void()>& body)
{
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

} // namespace

int main(int argc, char* argv[])
{
    // Must be set before the application object is built, which is when Qt picks its platform; it
    // replaces a value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "rotavex-bench";
    std::filesystem::create_directories(dir);
    WriteFile(dir / "large.txt", LargeMap());
    // 66 x 5 by 58 x 5 pixels, the size of the whole map.
    QImage picture(330, 290, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(QString::fromStdString((dir / "large.png").string()));
    // Both stages share map, time and radius and differ only in BG, so the gap between their
    // timings is the picture's.
    WriteFile(dir / "bench.sts", "[StageSet]\r\nSetName=Bench\r\nStages=2\r\n"
                                 "[Stage1]\r\nFileName=large.txt\r\nTime=100000\r\nRadius=20\r\n"
                                 "BlockSize=Small\r\nBGM=1\r\n"
                                 "[Stage2]\r\nFileName=large.txt\r\nTime=100000\r\nRadius=20\r\n"
                                 "BlockSize=Small\r\nBG=large.png\r\nBGM=1\r\n");

    QuietPorts ports;
    DiskProfileFiles profiles;
    Game game(ports.With(profiles));
    StartUp(game, dir.string());
    if (!LoadStageSet(game, (dir / "bench.sts").string())) {
        for (const std::string& text : ports.Messages.Texts)
            std::fprintf(stderr, "message: %s\n", text.c_str());
        return 1;
    }

    const Timing blocks = Measure(200, [&] { LoadStage(game, 1); });
    const Timing withPicture = Measure(200, [&] { LoadStage(game, 2); });

    // Live frames with the arm turning in place around the start cell.
    LoadStage(game, 1);
    // The timings above left stage 2 loaded, hence the reload of stage 1 before play starts.
    Start(game);
    const Timing frame = Measure(20000, [&] {
        // A restart falls inside the timed body, so a frame that follows a death includes its
        // cost.
        if (game.Play.IsDead) Start(game);
        RunLiveFrame(game);
    });

    std::printf("%-44s %12s %12s\n", "measure", "median us", "p99 us");
    std::printf("%-44s %12.1f %12.1f\n", "one live frame (no wait)", frame.Median, frame.P99);
    std::printf("%-44s %12.1f %12.1f\n", "LoadStage + DrawStage, 58 x 66, blocks", blocks.Median,
                blocks.P99);
    std::printf("%-44s %12.1f %12.1f\n", "LoadStage + DrawStage, 58 x 66, picture",
                withPicture.Median, withPicture.P99);
    std::filesystem::remove_all(dir);
    return 0;
}
