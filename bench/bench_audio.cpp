// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the sound path as the game uses it: what starting the output, the music device and
// the effect player costs the window's thread, how long the device takes to open and the
// SoundFont to load on their own threads, how long a tune takes to be rendered ahead and what
// that costs, what one "status midifile mode" query costs (the game sends one every live frame),
// how soon an effect reaches the output after PlaySound (while the output runs, and as the first
// sound after it fell asleep), what the audio thread spends on a tune played live and from
// memory, and how often the process wakes up with and without sound. Runs on SDL's dummy driver
// unless SDL_AUDIODRIVER says otherwise; the dummy driver runs SDL's audio thread in real time.
#include "platform/SequencerDevice.h"
#include "platform/WavEffectPlayer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int StartRuns = 5;
constexpr int StatusQueries = 20000;
constexpr auto StatusQueryGap = 200us;
constexpr int EffectRuns = 20;
constexpr int MusicStartRuns = 10;
constexpr auto EffectGap = 350ms; // Spedup.WAV lasts 250 ms
constexpr auto CpuSeconds = 10s;
constexpr auto WakeUpSeconds = 3s;
constexpr std::uint32_t StatusReplyLength = 15;
const std::string Bgm1 = ROTAVEX_SOUNDS_DIR "/Bgm1.mid";
const std::string Effect = ROTAVEX_SOUNDS_DIR "/Spedup.WAV";

struct Summary {
    double median;
    double p99;
    double max;
};

Summary Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[std::size_t(q * double(values.size() - 1))]; };
    return {at(0.5), at(0.99), values.back()};
}

void PrintRow(const char* what, const char* unit, const Summary& s)
{
    std::printf("%-46s %10.3f %10.3f %10.3f  %s\n", what, s.median, s.p99, s.max, unit);
}

void PrintValue(const char* what, const char* unit, double value)
{
    std::printf("%-46s %10.3f %10s %10s  %s\n", what, value, "", "", unit);
}

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Fail(const char* why)
{
    std::printf("%s\n", why);
    std::exit(1);
}

// The time on a processor of this process's threads whose name starts with prefix, from
// schedstat (nanoseconds).
double ThreadCpuSeconds(const std::string& prefix)
{
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (!name.starts_with(prefix)) continue;
        std::ifstream schedstat(task.path() / "schedstat");
        double ns = 0;
        schedstat >> ns;
        total += ns / 1e9;
    }
    return total;
}

// Voluntary context switches of each thread of this process but the calling one, by thread id:
// each is a sleep that ended.
std::map<std::string, long long> WakeUpsByThread()
{
    std::map<std::string, long long> counts;
    const std::string self = std::to_string(gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:"))
                counts[task.path().filename()] = std::stoll(line.substr(24));
        }
    }
    return counts;
}

double WakeUpsPerSecond()
{
    const std::map<std::string, long long> before = WakeUpsByThread();
    const auto start = Clock::now();
    std::this_thread::sleep_for(WakeUpSeconds);
    long long wakeUps = 0;
    for (const auto& [thread, count] : WakeUpsByThread()) {
        const auto found = before.find(thread);
        wakeUps += count - (found == before.end() ? 0 : found->second);
    }
    return double(wakeUps) / (MillisecondsSince(start) / 1000);
}

void Play(rotavex::SequencerDevice& music, const std::string& command)
{
    if (music.SendString(command, nullptr, 0) != 0) Fail("cannot play the tune");
}

void WaitForSleep(const rotavex::AudioOutput& output)
{
    while (!output.IsAsleep())
        std::this_thread::sleep_for(1ms);
}

struct StartUp {
    Summary mainThreadMs;
    Summary openMs;
    Summary soundFontMs;
    std::string soundFont;
};

StartUp MeasureStartUp()
{
    std::vector<double> mainThread;
    std::vector<double> open;
    std::vector<double> soundFont;
    std::string path;
    for (int i = 0; i < StartRuns; ++i) {
        const auto start = Clock::now();
        std::optional<rotavex::AudioOutput> output(std::in_place);
        std::optional<rotavex::SequencerDevice> music(std::in_place, *output);
        std::optional<rotavex::WavEffectPlayer> effects(std::in_place, *output);
        mainThread.push_back(MillisecondsSince(start));
        if (!output->IsOpen()) Fail("no audio device could be opened");
        open.push_back(MillisecondsSince(start));
        if (!music->WaitForSoundFont(60s)) Fail("no SoundFont could be loaded");
        soundFont.push_back(MillisecondsSince(start));
        path = music->SoundFontPath();
    }
    return {Summarise(mainThread), Summarise(open), Summarise(soundFont), path};
}

Summary StatusQuery(rotavex::SequencerDevice& music)
{
    // Timed one by one while the audio thread plays the music, as in a running game, spread
    // over some hundred mixing buffers so that queries meet the audio thread at every moment.
    std::vector<double> us;
    us.reserve(StatusQueries);
    for (int i = 0; i < StatusQueries; ++i) {
        char reply[16] = "               ";
        const auto start = Clock::now();
        music.SendString("status midifile mode", reply, StatusReplyLength);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        std::this_thread::sleep_for(StatusQueryGap);
    }
    return Summarise(us);
}

std::atomic<bool> g_listening{false};
std::atomic<Clock::rep> g_heardAt{0};

void ListenForSound(void*, const std::uint8_t* bytes, int length)
{
    if (!g_listening.load()) return;
    // Any nonzero byte: 16-bit and float silence are both all zeros.
    if (std::any_of(bytes, bytes + length, [](std::uint8_t b) { return b != 0; })) {
        g_heardAt.store(Clock::now().time_since_epoch().count());
        g_listening.store(false);
    }
}

// asleep: each effect is the first sound after the output fell asleep; else the output is kept
// running.
Summary EffectLatency(rotavex::AudioOutput& output, bool asleep)
{
    rotavex::WavEffectPlayer effects(output);
    std::optional<rotavex::AudioOutput::StayAwake> awake;
    if (!asleep) awake.emplace(output);
    output.SetTap(ListenForSound, nullptr);
    std::vector<double> ms;
    for (int i = 0; i < EffectRuns; ++i) {
        if (asleep) WaitForSleep(output);
        g_listening.store(true);
        const auto start = Clock::now();
        effects.PlaySound(Effect, rotavex::SndAsync);
        while (g_listening.load())
            std::this_thread::sleep_for(100us);
        const Clock::time_point heard{Clock::duration(g_heardAt.load())};
        ms.push_back(std::chrono::duration<double, std::milli>(heard - start).count());
        // Then a further part of a mixing buffer, a different one each time, so that the
        // effects come at every moment of the buffer being written and not always at one.
        const double part = std::fmod(0.618034 * i, 1.0);
        std::this_thread::sleep_for(
            EffectGap + std::chrono::duration<double>(part * rotavex::AudioOutput::BufferFrames /
                                                      rotavex::AudioOutput::SampleRate));
    }
    output.SetTap(nullptr, nullptr);
    return Summarise(ms);
}

// The audio thread's share of one core over CpuSeconds of music already playing.
double AudioThreadShare()
{
    const double before = ThreadCpuSeconds("SDLAudio");
    const auto start = Clock::now();
    std::this_thread::sleep_for(CpuSeconds);
    return (ThreadCpuSeconds("SDLAudio") - before) / (MillisecondsSince(start) / 1000);
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// How long a resume after a stop plays live before it hands over to memory.
double LiveAfterResume(rotavex::SequencerDevice& music)
{
    Play(music, "stop midifile");
    const std::int64_t stopped = music.SynthesizedFrames();
    Play(music, "play midifile");
    const auto resumed = Clock::now();
    while (music.SynthesizedFrames() == stopped)
        std::this_thread::sleep_for(1ms);
    // Live until the synthesiser has rendered nothing for a while.
    constexpr auto quiet = 200ms;
    for (std::int64_t before = -1; music.SynthesizedFrames() != before;) {
        before = music.SynthesizedFrames();
        std::this_thread::sleep_for(quiet);
    }
    return MillisecondsSince(resumed) - std::chrono::duration<double, std::milli>(quiet).count();
}

// From "play midifile from 0" to the first sound in the output, which was asleep: from memory
// (Bgm1, rendered) or live (a copy of Bgm1 opened just before, not rendered yet, with a chunk of
// its own at the end, which the reader skips).
Summary MusicStart(rotavex::SequencerDevice& music, rotavex::AudioOutput& output, bool fromMemory)
{
    const auto dir = std::filesystem::temp_directory_path();
    std::ifstream in(Bgm1, std::ios::binary);
    const std::string tune((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    output.SetTap(ListenForSound, nullptr);
    std::vector<double> ms;
    for (int i = 0; i < MusicStartRuns; ++i) {
        std::string file = Bgm1;
        if (!fromMemory) {
            file = (dir / ("rotavex-bench-" + std::to_string(getpid()) + ".mid")).string();
            std::ofstream(file, std::ios::binary)
                << tune << "Xtra" << std::string("\0\0\0\1", 4) << char('a' + i);
        }
        Play(music, "open " + file + " type sequencer alias midifile");
        if (fromMemory && !music.WaitForRenderings(60s)) Fail("cannot render the tune");
        WaitForSleep(output);
        g_listening.store(true);
        const auto start = Clock::now();
        Play(music, "play midifile from 0");
        while (g_listening.load())
            std::this_thread::sleep_for(100us);
        const Clock::time_point heard{Clock::duration(g_heardAt.load())};
        ms.push_back(std::chrono::duration<double, std::milli>(heard - start).count());
        Play(music, "close midifile");
        if (!fromMemory) std::filesystem::remove(file);
    }
    output.SetTap(nullptr, nullptr);
    return Summarise(ms);
}

struct Rendering {
    double wallMs;
    double cpuMs;
};

// Bgm1 opened and rendered ahead, on the renderer's own thread at the lowest priority.
Rendering RenderAhead(rotavex::SequencerDevice& music)
{
    const double cpu = ProcessCpuSeconds();
    const auto start = Clock::now();
    if (music.SendString("open " + Bgm1 + " type sequencer alias midifile", nullptr, 0) != 0 ||
        !music.WaitForRenderings(60s))
        Fail("cannot render the tune");
    return {MillisecondsSince(start), (ProcessCpuSeconds() - cpu) * 1000};
}

} // namespace

int main()
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::printf("audio driver: %s, buffer %d frames\n\n", std::getenv("SDL_AUDIODRIVER"),
                rotavex::AudioOutput::BufferFrames);
    const StartUp startUp = MeasureStartUp();
    std::printf("SoundFont: %s\n", startUp.soundFont.c_str());
    std::printf("%-46s %10s %10s %10s\n", "measure", "median", "p99", "max");
    PrintRow("start-up on the window's thread", "ms", startUp.mainThreadMs);
    PrintRow("device open (its own thread)", "ms", startUp.openMs);
    PrintRow("device open + SoundFont load (own threads)", "ms", startUp.soundFontMs);

    rotavex::AudioOutput output;
    const std::optional<rotavex::AudioFormat> format = output.WaitForFormat();
    if (!format) Fail("no audio device could be opened");
    rotavex::SequencerDevice music(output);
    music.WaitForSoundFont(60s);
    WaitForSleep(output);
    PrintValue("wake-ups of the process, nothing sounding", "/s", WakeUpsPerSecond());
    const Rendering rendering = RenderAhead(music);
    PrintValue("Bgm1 rendered ahead, open to done", "ms", rendering.wallMs);
    PrintValue("Bgm1 rendered ahead, processor time", "ms", rendering.cpuMs);
    WaitForSleep(output);
    PrintRow("PlaySound to sound, output running", "ms", EffectLatency(output, false));
    PrintRow("PlaySound to sound, first after sleeping", "ms", EffectLatency(output, true));
    // From its start the tune plays from memory; a resume after a stop plays live until it
    // hands over, a second or two later.
    Play(music, "play midifile from 0");
    PrintRow("status query while music plays", "us", StatusQuery(music));
    std::this_thread::sleep_for(1s);
    PrintValue("audio thread while Bgm1 plays from memory", "% of a core",
               100 * AudioThreadShare());
    PrintValue("wake-ups of the process while Bgm1 plays", "/s", WakeUpsPerSecond());
    PrintValue("a resume plays live for", "ms", LiveAfterResume(music));
    Play(music, "close midifile");
    PrintRow("play to first sound after sleeping, from memory", "ms",
             MusicStart(music, output, true));
    PrintRow("play to first sound after sleeping, live", "ms", MusicStart(music, output, false));
    std::printf("\noutput: %d Hz, %s\n", format->rate,
                format->floatSamples ? "32-bit float" : "16-bit");
    return 0;
}
