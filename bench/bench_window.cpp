// Benchmark of the real game window while a stage plays: processor share, frame-period error,
// time from process start to the shown window, and peak memory. Prints a table; asserts nothing.
// Run it under a display, e.g. xvfb-run -a bench_window; without one it uses Qt's offscreen
// platform.
#include "platform/AudioOutput.h"
#include "platform/Clock.h"
#include "platform/PrivateProfile.h"
#include "platform/SequencerDevice.h"
#include "platform/WavEffectPlayer.h"
#include "ui/GameScreen.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace rotavex;
using SteadyClock = std::chrono::steady_clock;

constexpr int PlaySeconds = 5;

// Forwards to the real sequencer and notes the time of every mode query: the game sends one in
// each live frame, so their spacing is the frame period the player gets.
class FrameTimingMusic final : public MusicDevice {
public:
    explicit FrameTimingMusic(MusicDevice& device) : m_device(device) {}
    std::uint32_t SendString(std::string_view command, char* reply,
                             std::uint32_t replyLength) override
    {
        if (command.starts_with("status")) Frames.push_back(SteadyClock::now());
        return m_device.SendString(command, reply, replyLength);
    }
    std::vector<SteadyClock::time_point> Frames;

private:
    MusicDevice& m_device;
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Seconds since this process started, from its start time in /proc.
double SecondsSinceProcessStart()
{
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field; // field 22: start time in clock ticks
    const double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream uptimeFile("/proc/uptime");
    double uptime = 0;
    uptimeFile >> uptime;
    return uptime - started;
}

long PeakMemoryKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return -1;
}

std::string WriteSpinSet(const std::filesystem::path& dir)
{
    std::ofstream map(dir / "spin.map", std::ios::binary);
    for (int row = 0; row < 29; ++row) {
        std::string line(33, ' ');
        if (row == 14) line[16] = '8';
        map << line << "\r\n";
    }
    const auto path = dir / "spin.sts";
    std::ofstream set(path, std::ios::binary);
    set << "[StageSet]\r\nSetName=Bench\r\nStages=1\r\n[Stage1]\r\nFileName=spin.map\r\n"
           "StageName=Spin\r\nTime=100000\r\nRadius=40\r\nBlockSize=Large\r\nBG=\r\nBGM=1\r\n";
    return path.string();
}

struct RateResult {
    const char* Name;
    int Fps;
    double CpuShare;      // of one core
    double MedianErrorMs; // |frame period - 1000 / fps|
    double P99ErrorMs;
    std::size_t Frames;
};

RateResult Measure(GameScreen& screen, FrameTimingMusic& music, const char* name, int fps)
{
    const auto action = [&](const char* actionName) {
        return screen.findChild<QAction*>(QString::fromLatin1(actionName));
    };
    action(fps == 30 ? "mnuFPS30" : "mnuFPS10")->trigger();
    music.Frames.clear();
    double cpuStart = 0;
    double cpuEnd = 0;
    QElapsedTimer wall;
    // Measured inside the running loop, between frames, once the first second has passed.
    QTimer::singleShot(1000, &screen, [&] {
        cpuStart = CpuSeconds();
        wall.start();
        music.Frames.clear();
    });
    QTimer::singleShot(1000 + PlaySeconds * 1000, &screen, [&] {
        cpuEnd = CpuSeconds();
        action("mnuPause")->trigger();
    });
    // The first rate starts the stage; the next resumes it, which takes the new period.
    action(screen.GameState().Ui.Menus.mnuPause.Checked ? "mnuPause" : "mnuStart")->trigger();
    while (!screen.GameState().Ui.Menus.mnuPause.Checked || screen.GameState().InFrameLoop)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;

    std::vector<double> errors;
    const double period = 1000.0 / fps;
    const double target = std::floor(period); // the loop paces to whole milliseconds
    for (std::size_t i = 1; i < music.Frames.size(); ++i) {
        const double ms =
            std::chrono::duration<double, std::milli>(music.Frames[i] - music.Frames[i - 1])
                .count();
        errors.push_back(std::abs(ms - target));
    }
    std::sort(errors.begin(), errors.end());
    const auto at = [&](double q) {
        return errors.empty()
                   ? std::nan("")
                   : errors[static_cast<std::size_t>(q * static_cast<double>(errors.size() - 1))];
    };
    return {name, fps, (cpuEnd - cpuStart) / wallSeconds, at(0.5), at(0.99), music.Frames.size()};
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    const auto dir =
        std::filesystem::temp_directory_path() / ("rotavex-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    SystemClock clock;
    AudioOutput audio;
    SequencerDevice sequencer(audio);
    FrameTimingMusic music(sequencer);
    WavEffectPlayer effects(audio);
    DiskProfileFiles profiles;
    GameScreen screen({clock, music, effects, profiles});
    screen.RunStartUp(ROTAVEX_PROGRAM_DIR);
    screen.show();
    while (!screen.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double startUpSeconds = SecondsSinceProcessStart();

    screen.LoadStageSetFromCommandLine(WriteSpinSet(dir));
    const RateResult withMusic10 = Measure(screen, music, "10 fps", 10);
    const RateResult withMusic30 = Measure(screen, music, "30 fps", 30);
    // Paused now. Without music nothing is synthesised, which shows the cost of the window and
    // the game alone; the frames are not timed then, since the mode query is not sent.
    screen.findChild<QAction*>(QStringLiteral("mnuBGM"))->trigger();
    const RateResult silent10 = Measure(screen, music, "10 fps, no BGM", 10);
    const RateResult results[] = {withMusic10, withMusic30, silent10};

    std::printf("Rotavex window benchmark (platform %s, %d s of play per rate)\n",
                qPrintable(QGuiApplication::platformName()), PlaySeconds);
    std::printf("%-34s", "");
    for (const RateResult& r : results)
        std::printf(" %15s", r.Name);
    std::printf("\n%-34s", "processor share of one core (%)");
    for (const RateResult& r : results)
        std::printf(" %15.2f", r.CpuShare * 100);
    std::printf("\n%-34s", "frame-period error, median (ms)");
    for (const RateResult& r : results)
        std::printf(" %15.2f", r.MedianErrorMs);
    std::printf("\n%-34s", "frame-period error, 99th pct (ms)");
    for (const RateResult& r : results)
        std::printf(" %15.2f", r.P99ErrorMs);
    std::printf("\n%-34s", "frames measured");
    for (const RateResult& r : results)
        std::printf(" %15zu", r.Frames);
    std::printf("\n");
    std::printf("%-34s %10.0f\n", "process start to shown window (ms)", startUpSeconds * 1000);
    std::printf("%-34s %10ld\n", "peak memory (KiB)", PeakMemoryKiB());

    screen.close();
    std::filesystem::remove_all(dir);
    return 0;
}
