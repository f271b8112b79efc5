// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the sound path as the game uses it: what starting the output, the music device and
// the effect player costs the window's thread, how long the device takes to open and the
// SoundFont to load on their own threads, what one "status midifile mode" query costs (the game
// sends one every live frame), how soon an effect reaches the output after PlaySound (while the
// output runs, and as the first sound after it fell asleep), what the audio thread spends on a
// tune, and how often the process wakes up with and without sound. Runs on SDL's dummy driver
// unless SDL_AUDIODRIVER says otherwise; the dummy driver runs SDL's audio thread in real time.
#include "platform/SequencerDevice.h"
#include "platform/WavEffectPlayer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int StartRuns = 5;
constexpr int StatusQueries = 100000;
constexpr int EffectRuns = 10;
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

void Play(rotavex::SequencerDevice& music, const std::string& file)
{
    if (music.SendString("open " + file + " type sequencer alias midifile", nullptr, 0) != 0 ||
        music.SendString("play midifile from 0", nullptr, 0) != 0)
        Fail("cannot play the tune");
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
    Play(music, Bgm1);
    // Timed one by one while the audio thread renders the music, as in a running game.
    std::vector<double> us;
    us.reserve(StatusQueries);
    for (int i = 0; i < StatusQueries; ++i) {
        char reply[16] = "               ";
        const auto start = Clock::now();
        music.SendString("status midifile mode", reply, StatusReplyLength);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    music.SendString("close midifile", nullptr, 0);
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
        std::this_thread::sleep_for(EffectGap);
    }
    output.SetTap(nullptr, nullptr);
    return Summarise(ms);
}

// The audio thread's share of one core while Bgm1 plays.
double SynthesisShare(rotavex::SequencerDevice& music)
{
    Play(music, Bgm1);
    std::this_thread::sleep_for(1s); // past the start
    const double before = ThreadCpuSeconds("SDLAudio");
    const auto start = Clock::now();
    std::this_thread::sleep_for(CpuSeconds);
    const double share =
        (ThreadCpuSeconds("SDLAudio") - before) / (MillisecondsSince(start) / 1000);
    return share;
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
    PrintRow("status query while music plays", "us", StatusQuery(music));
    WaitForSleep(output);
    PrintRow("PlaySound to sound, output running", "ms", EffectLatency(output, false));
    PrintRow("PlaySound to sound, first after sleeping", "ms", EffectLatency(output, true));
    PrintValue("audio thread while Bgm1 plays", "% of a core", 100 * SynthesisShare(music));
    PrintValue("wake-ups of the process while Bgm1 plays", "/s", WakeUpsPerSecond());
    std::printf("\noutput: %d Hz, %s\n", format->rate,
                format->floatSamples ? "32-bit float" : "16-bit");
    return 0;
}
