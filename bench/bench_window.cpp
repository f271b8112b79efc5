// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the real game window while a stage plays: processor share, frame-period error,
// the field's repaints with and without the ghost, time from starting the game to its window,
// and peak memory. Prints a table; asserts nothing.
// Run it under an X display, e.g. xvfb-run -a bench_window; without one it uses Qt's offscreen
// platform and cannot time the start-up.
#include "game/FrameLoop.h"
#include "game/HeadlessReplay.h"
#include "game/HeldKeys.h"
#include "game/Plan.h"
#include "platform/AudioOutput.h"
#include "platform/Clock.h"
#include "platform/PrivateProfile.h"
#include "platform/SequencerDevice.h"
#include "platform/WavEffectPlayer.h"
#include "runs/RunStore.h"
#include "stages/StageHash.h"
#include "ui/ArmLines.h"
#include "ui/GameScreen.h"
#include "ui/WindowSystem.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace rotavex;
using SteadyClock = std::chrono::steady_clock;

constexpr int PlaySeconds = 5;

// Notes the time of every frame of the loop, and the pixels the client repaints meanwhile and
// the time its paints take.
class FrameTiming final : public FrameObserver, public QObject {
public:
    void AfterFrame(Game&, FrameResult) override { Frames.push_back(SteadyClock::now()); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
            Pixels += static_cast<long long>(rect.width()) * rect.height();
        // The paint is handled here, timed, instead of after this filter.
        const SteadyClock::time_point start = SteadyClock::now();
        watched->event(event);
        PaintSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
        return true;
    }
    std::vector<SteadyClock::time_point> Frames;
    long long Pixels = 0;
    double PaintSeconds = 0;
};

// The window thread's allocations: every malloc of the process goes through here, and the
// thread that runs the game counts its own.
thread_local bool CountsAllocations = false;
long long WindowThreadAllocations = 0;

} // namespace

extern "C" {
// glibc's own allocator under its exported names, which the counting functions hand on to.
// NOLINTBEGIN(bugprone-reserved-identifier)
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* old, std::size_t size);
// NOLINTEND(bugprone-reserved-identifier)

void* malloc(std::size_t size)
{
    if (CountsAllocations) ++WindowThreadAllocations;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    if (CountsAllocations) ++WindowThreadAllocations;
    return __libc_calloc(count, size);
}
void* realloc(void* old, std::size_t size)
{
    if (CountsAllocations) ++WindowThreadAllocations;
    return __libc_realloc(old, size);
}
}

namespace {

// Voluntary context switches of every thread of this process so far, those that have ended
// included: each is a sleep that ended, so their rate is the rate of wake-ups.
long long WakeUps()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// Processor time of the calling thread: the window's, which runs the game.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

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
    double CpuShare; // of one core
    double WakeUpsPerSecond;
    double MedianErrorMs; // |frame period - 1000 / fps|
    double P99ErrorMs;
    double MeanPeriodMs;
    double PixelsPerFrame;
    double PaintMicrosecondsPerFrame;
    double WindowThreadMicrosecondsPerFrame;
    double AllocationsPerFrame; // on the window's thread
    std::size_t Frames;
};

RateResult Measure(GameScreen& screen, FrameTiming& timing, const char* name, int fps)
{
    const auto action = [&](const char* actionName) {
        return screen.findChild<QAction*>(QString::fromLatin1(actionName));
    };
    action(fps == 30 ? "mnuFPS30" : "mnuFPS10")->trigger();
    timing.Frames.clear();
    double cpuStart = 0;
    double cpuEnd = 0;
    long long wakeUpsStart = 0;
    long long wakeUpsEnd = 0;
    long long pixelsStart = 0;
    long long pixelsEnd = 0;
    double paintStart = 0;
    double paintEnd = 0;
    double threadStart = 0;
    double threadEnd = 0;
    long long allocationsStart = 0;
    long long allocationsEnd = 0;
    QElapsedTimer wall;
    // Measured inside the running loop, between frames, once the first second has passed.
    QTimer::singleShot(1000, &screen, [&] {
        cpuStart = CpuSeconds();
        wakeUpsStart = WakeUps();
        pixelsStart = timing.Pixels;
        paintStart = timing.PaintSeconds;
        threadStart = ThreadCpuSeconds();
        allocationsStart = WindowThreadAllocations;
        wall.start();
        timing.Frames.clear();
    });
    QTimer::singleShot(1000 + PlaySeconds * 1000, &screen, [&] {
        cpuEnd = CpuSeconds();
        wakeUpsEnd = WakeUps();
        pixelsEnd = timing.Pixels;
        paintEnd = timing.PaintSeconds;
        threadEnd = ThreadCpuSeconds();
        allocationsEnd = WindowThreadAllocations;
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
    const std::vector<SteadyClock::time_point>& frames = timing.Frames;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const double ms =
            std::chrono::duration<double, std::milli>(frames[i] - frames[i - 1]).count();
        errors.push_back(std::abs(ms - target));
    }
    const double meanPeriod =
        frames.size() < 2
            ? std::nan("")
            : std::chrono::duration<double, std::milli>(frames.back() - frames.front()).count() /
                  static_cast<double>(frames.size() - 1);
    std::sort(errors.begin(), errors.end());
    const auto at = [&](double q) {
        return errors.empty()
                   ? std::nan("")
                   : errors[static_cast<std::size_t>(q * static_cast<double>(errors.size() - 1))];
    };
    const double frameCount = std::max<double>(1, static_cast<double>(frames.size()));
    return {name,
            (cpuEnd - cpuStart) / wallSeconds,
            static_cast<double>(wakeUpsEnd - wakeUpsStart) / wallSeconds,
            at(0.5),
            at(0.99),
            meanPeriod,
            static_cast<double>(pixelsEnd - pixelsStart) / frameCount,
            (paintEnd - paintStart) * 1e6 / frameCount,
            (threadEnd - threadStart) * 1e6 / frameCount,
            static_cast<double>(allocationsEnd - allocationsStart) / frameCount,
            frames.size()};
}

// The processor share and wake-ups of a few seconds in which nothing plays, once what the last
// step set going has settled. The one wake-up of the timer that ends the measurement is the
// benchmark's own and is not counted.
RateResult MeasureIdle(const char* name)
{
    const auto waitInLoop = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    waitInLoop(1000);
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = CpuSeconds();
    const long long wakeUpsStart = WakeUps();
    waitInLoop(3000);
    const long long wakeUps = WakeUps() - wakeUpsStart - 1;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    return {name,
            (CpuSeconds() - cpuStart) / seconds,
            static_cast<double>(wakeUps) / seconds,
            std::nan(""),
            std::nan(""),
            std::nan(""),
            std::nan(""),
            std::nan(""),
            std::nan(""),
            std::nan(""),
            0};
}

// A best run of the spin set for the ghost: Left held for the first five frames, then the arm
// turning in place around the moved pivot, given up after frames; its score is what its replay
// comes to.
void KeepGhostRun(const std::string& setPath, int frames)
{
    Plan run;
    run.SetFileName = "spin.sts";
    RunRecord& record = run.Run.emplace();
    DiskProfileFiles profiles;
    std::string problem;
    record.StageHash = StageHash(profiles, setPath, 1, problem).value_or("");
    record.StartPivot = {269, 145};
    record.End = RunEnd::Abort;
    for (int frame = 0; frame < frames; ++frame) {
        run.Frames.push_back(frame < 5 ? HeldLeft : 0);
        record.Frames.push_back({frame == 0 ? "L" : "", {}, 0});
    }
    run.Score = ReplayHeadlessly(setPath, run).Score;
    RunStore(RunsFolder()).Keep(setPath, run);
}

// Microseconds one paint of line in style takes, on an image like the window's drawing surface,
// at the 36 angles of a turn: the quickest of five rounds.
double LinePaintMicroseconds(const LineStyle& style)
{
    constexpr int Lines = 36000;
    QImage image(434, 289, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    double quickest = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 5; ++round) {
        const auto start = SteadyClock::now();
        for (int i = 0; i < Lines; ++i) {
            const double angle = (i % 36) * 0.1745328;
            const ArmLine line{269, 145, static_cast<float>(269 + 40 * std::cos(angle)),
                               static_cast<float>(145 - 40 * std::sin(angle))};
            PaintLine(painter, line, style);
        }
        const auto elapsed = std::chrono::duration<double, std::micro>(SteadyClock::now() - start);
        quickest = std::min(quickest, elapsed.count() / Lines);
    }
    return quickest;
}

// A bare Qt main window with three menus, shown: what any Qt program of this kind costs to
// start. Run as a second process with --bare; it stays up until it is ended.
int RunBareWindow(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* menu : {"&File", "&Options", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(menu))->addAction(QStringLiteral("Entry"));
    window.setCentralWidget(new QWidget);
    window.centralWidget()->setFixedSize(434, 289);
    window.show();
    return QApplication::exec();
}

// Milliseconds from starting program to the first window it maps, as the X server tells another
// client: the same observer for the game and the bare window, whatever either does inside.
// Without a window manager a window is exposed, and so painted, as it is mapped. The program is
// ended once it is seen; NaN if it shows nothing within a minute.
double MillisecondsToFirstWindow(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return std::nan("");
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &rootEvents);
    // A round trip: the server has the mask before the program starts.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    QProcess process;
    process.setProcessEnvironment(environment);
    const auto start = SteadyClock::now();
    process.start(program, arguments);
    double ms = std::nan("");
    pollfd server{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (std::isnan(ms) && SteadyClock::now() - start < std::chrono::minutes(1)) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event == nullptr) {
            if (xcb_connection_has_error(connection) != 0) break;
            poll(&server, 1, 1000);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
            ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        std::free(event);
    }
    xcb_disconnect(connection);
    process.terminate();
    if (!process.waitForFinished(10000)) process.kill();
    return ms;
}

// The median of the values that are numbers; NaN if none is.
double Median(std::vector<double> values)
{
    std::erase_if(values, [](double v) { return std::isnan(v); });
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct StartUpTimes {
    double GameMs;
    double BareMs;
};

// The game's and the bare window's start-up, the medians of runs taken in turn, so that both
// meet the machine in the same state. The game starts as a player starts it, with its settings
// and runs in a folder of the benchmark's own.
StartUpTimes MedianStartUps(const std::filesystem::path& dir)
{
    constexpr int Runs = 9;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       QString::fromStdString((dir / "config").string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QString::fromStdString((dir / "data").string()));
    std::vector<double> game;
    std::vector<double> bare;
    for (int i = 0; i < Runs; ++i) {
        game.push_back(MillisecondsToFirstWindow(QStringLiteral(ROTAVEX_GAME), {}, environment));
        bare.push_back(MillisecondsToFirstWindow(QCoreApplication::applicationFilePath(),
                                                 {QStringLiteral("--bare")}, environment));
    }
    return {Median(game), Median(bare)};
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::string(argv[1]) == "--bare") return RunBareWindow(argc, argv);
    PreferSocketToSharedMemoryOnX11(); // as the game does
    CountsAllocations = true;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    const auto dir =
        std::filesystem::temp_directory_path() / ("rotavex-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The runs the window records and the ghost's run stay in the benchmark's own folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(QString::fromStdString((dir / "data").string())));

    SystemClock clock;
    AudioOutput audio;
    SequencerDevice sequencer(audio);
    WavEffectPlayer effects(audio);
    DiskProfileFiles profiles;
    GameScreen screen({clock, sequencer, effects, profiles});
    FrameTiming timing;
    Attach(screen.GameState(), timing);
    screen.centralWidget()->installEventFilter(&timing);
    screen.RunStartUp(ROTAVEX_PROGRAM_DIR);
    screen.show();
    while (!screen.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The music opened at start-up is rendered ahead in the background: once, before the idle
    // measurements.
    sequencer.WaitForRenderings(std::chrono::minutes(1));
    const double renderedSeconds = SecondsSinceProcessStart();
    const StartUpTimes startUp = MedianStartUps(dir);

    const RateResult noSet = MeasureIdle("idle, no set");
    const std::string spinSet = WriteSpinSet(dir);
    KeepGhostRun(spinSet, 6000);
    screen.LoadStageSetFromCommandLine(spinSet);
    const RateResult ready = MeasureIdle("idle, ready");
    const RateResult withMusic10 = Measure(screen, timing, "10 fps", 10);
    const RateResult withMusic30 = Measure(screen, timing, "30 fps", 30);
    const RateResult paused = MeasureIdle("idle, paused");
    // Without music nothing is synthesised, which shows the cost of the window and the game
    // alone; in keyboard mode nothing warps the cursor either.
    screen.findChild<QAction*>(QStringLiteral("mnuBGM"))->trigger();
    screen.findChild<QAction*>(QStringLiteral("mnuKeyboard"))->trigger();
    const RateResult silent10 = Measure(screen, timing, "10fps keys, no BGM", 10);
    // The field's repaints with and without the ghost, over as many frames as 30 fps gives. The
    // ghost joins the game in step: its run is replayed once, headless.
    const RateResult silent30 = Measure(screen, timing, "30fps keys, no BGM", 30);
    const auto ghostStart = SteadyClock::now();
    screen.ShowGhost(true);
    const double ghostFollowMs =
        std::chrono::duration<double, std::milli>(SteadyClock::now() - ghostStart).count();
    const RateResult ghost30 = Measure(screen, timing, "the same, ghost", 30);
    const RateResult results[] = {withMusic10, withMusic30, silent10, silent30,
                                  ghost30,     noSet,       ready,    paused};

    std::printf("Rotavex window benchmark (platform %s, %d s of play per rate)\n",
                qPrintable(QGuiApplication::platformName()), PlaySeconds);
    std::printf("%-34s", "");
    for (const RateResult& r : results)
        std::printf(" %18s", r.Name);
    const auto row = [&](const char* label, auto value, const char* format) {
        std::printf("\n%-34s", label);
        for (const RateResult& r : results)
            std::printf(format, value(r));
    };
    row(
        "processor share of one core (%)", [](const RateResult& r) { return r.CpuShare * 100; },
        " %18.2f");
    row(
        "wake-ups per second", [](const RateResult& r) { return r.WakeUpsPerSecond; }, " %18.1f");
    row(
        "frame-period error, median (ms)", [](const RateResult& r) { return r.MedianErrorMs; },
        " %18.2f");
    row(
        "frame-period error, 99th pct (ms)", [](const RateResult& r) { return r.P99ErrorMs; },
        " %18.2f");
    row(
        "mean frame period (ms)", [](const RateResult& r) { return r.MeanPeriodMs; }, " %18.2f");
    row(
        "pixels repainted per frame", [](const RateResult& r) { return r.PixelsPerFrame; },
        " %18.0f");
    row(
        "field paint per frame (us)",
        [](const RateResult& r) { return r.PaintMicrosecondsPerFrame; }, " %18.2f");
    row(
        "window thread per frame (us)",
        [](const RateResult& r) { return r.WindowThreadMicrosecondsPerFrame; }, " %18.1f");
    row(
        "allocations per frame (window)", [](const RateResult& r) { return r.AllocationsPerFrame; },
        " %18.1f");
    row(
        "frames measured", [](const RateResult& r) { return r.Frames; }, " %18zu");
    std::printf("\n");
    std::printf("%-34s %10.2f\n", "one arm line painted (us)",
                LinePaintMicroseconds(ArmLineStyles[0]));
    std::printf("%-34s %10.2f\n", "one ghost arm painted (us)",
                LinePaintMicroseconds(GhostLineStyle));
    std::printf("%-34s %10.2f\n", "ghost's run replayed (ms)", ghostFollowMs);
    std::printf("%-34s %10.1f\n", "game started to its window (ms)", startUp.GameMs);
    std::printf("%-34s %10.1f\n", "the same for a bare Qt window (ms)", startUp.BareMs);
    std::printf("%-34s %10.2f\n", "ratio", startUp.GameMs / startUp.BareMs);
    std::printf("%-34s %10.0f\n", "start to its music rendered (ms)", renderedSeconds * 1000);
    std::printf("%-34s %10ld\n", "peak memory (KiB)", PeakMemoryKiB());

    screen.close();
    std::filesystem::remove_all(dir);
    return 0;
}
