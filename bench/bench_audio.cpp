// Measures the sound path as the game uses it: how long the SoundFont takes to load, what one
// "status midifile mode" query costs (the game sends one every live frame), and how soon an
// effect reaches the mixer's output after PlaySound. Runs on SDL's dummy driver unless
// SDL_AUDIODRIVER says otherwise.
#include "platform/SequencerDevice.h"
#include "platform/WavEffectPlayer.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int SoundFontRuns = 3;
constexpr int StatusQueries = 100000;
constexpr int EffectRuns = 10;
constexpr auto EffectGap = 350ms; // Spedup.WAV lasts 250 ms
constexpr std::uint32_t StatusReplyLength = 15;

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
    std::printf("%-40s %12.3f %12.3f %12.3f  %s\n", what, s.median, s.p99, s.max, unit);
}

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Summary SoundFontLoad()
{
    std::vector<double> ms;
    for (int i = 0; i < SoundFontRuns; ++i) {
        rotavex::AudioOutput output;
        const auto start = Clock::now();
        rotavex::SequencerDevice device(output);
        if (!device.WaitForSoundFont(60s)) {
            std::printf("no SoundFont could be loaded\n");
            std::exit(1);
        }
        ms.push_back(MillisecondsSince(start));
    }
    return Summarise(ms);
}

Summary StatusQuery(rotavex::AudioOutput& output)
{
    rotavex::SequencerDevice device(output);
    device.WaitForSoundFont(60s);
    const std::string open =
        std::string("open ") + ROTAVEX_SOUNDS_DIR "/Bgm1.mid type sequencer alias midifile";
    if (device.SendString(open, nullptr, 0) != 0 ||
        device.SendString("play midifile from 0", nullptr, 0) != 0) {
        std::printf("cannot play Bgm1.mid\n");
        std::exit(1);
    }
    // Timed one by one while the audio thread renders the music, as in a running game.
    std::vector<double> us;
    us.reserve(StatusQueries);
    for (int i = 0; i < StatusQueries; ++i) {
        char reply[16] = "               ";
        const auto start = Clock::now();
        device.SendString("status midifile mode", reply, StatusReplyLength);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return Summarise(us);
}

std::atomic<bool> g_listening{false};
std::atomic<Clock::rep> g_heardAt{0};

void ListenForSound(void*, Uint8* stream, int length)
{
    if (!g_listening.load()) return;
    const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
    for (int i = 0; i < length / 2; ++i) {
        if (samples[i] != 0) {
            g_heardAt.store(Clock::now().time_since_epoch().count());
            g_listening.store(false);
            return;
        }
    }
}

Summary EffectLatency(rotavex::AudioOutput& output)
{
    rotavex::WavEffectPlayer effects(output);
    Mix_SetPostMix(ListenForSound, nullptr);
    std::vector<double> ms;
    for (int i = 0; i < EffectRuns; ++i) {
        g_listening.store(true);
        const auto start = Clock::now();
        effects.PlaySound(ROTAVEX_SOUNDS_DIR "/Spedup.WAV", rotavex::SndAsync);
        while (g_listening.load())
            std::this_thread::sleep_for(100us);
        const Clock::time_point heard{Clock::duration(g_heardAt.load())};
        ms.push_back(std::chrono::duration<double, std::milli>(heard - start).count());
        std::this_thread::sleep_for(EffectGap);
    }
    Mix_SetPostMix(nullptr, nullptr);
    return Summarise(ms);
}

} // namespace

int main()
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::printf("audio driver: %s, buffer %d frames at %d Hz\n\n", std::getenv("SDL_AUDIODRIVER"),
                rotavex::AudioOutput::BufferFrames, rotavex::AudioOutput::SampleRate);
    std::printf("%-40s %12s %12s %12s\n", "measure", "median", "p99", "max");
    PrintRow("SoundFont load (background thread)", "ms", SoundFontLoad());
    rotavex::AudioOutput output;
    if (!output.IsOpen()) {
        std::printf("no audio device could be opened\n");
        return 1;
    }
    PrintRow("status query while music plays", "us", StatusQuery(output));
    PrintRow("PlaySound to sound in the mixer output", "ms", EffectLatency(output));
    return 0;
}
