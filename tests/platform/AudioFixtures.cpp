// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AudioFixtures.h"

#include "platform/MidiFile.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <numeric>
#include <thread>

namespace rotavex::testing {

namespace {

// Builds MIDI and WAV files in memory byte by byte and measures 16-bit stereo sound, either read
// back from SDL's disk driver or rendered by FluidSynth. MIDI numbers go out high byte first
// through Put32, WAV numbers low byte first through PutLittle. The measurements rest on Energy,
// which takes frame positions, while the sample vectors hold two entries per frame, left then
// right. The rest helps with timing and surroundings: environment variables, wake-ups of threads
// and waiting for a condition.
void Put32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Low byte first: 44100 in 4 bytes becomes 44 AC 00 00. More than 4 bytes would shift past the
// width of v.
void PutLittle(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Seven bits a byte, highest group first, with the top bit set on all but the last byte: 500
// becomes 83 74. Zero still gives one byte.
void PutVariableLength(std::string& out, std::uint32_t v)
{
    std::string bytes(1, static_cast<char>(v & 0x7F));
    while (v >>= 7)
        bytes.insert(bytes.begin(), static_cast<char>((v & 0x7F) | 0x80));
    out += bytes;
}

} // namespace

// Collects events at absolute times, sorts them and then writes the differences, so notes may come
// in any order. lengthMs must not lie before the last note event, or the final difference turns
// negative.
std::string MakeMidiFile(const std::vector<TestNote>& notes, int lengthMs, int program)
{
    struct Timed {
        int ms;
        std::string bytes;
    };
    std::vector<Timed> events;
    // 500 ticks a quarter at 500,000 us a quarter: one tick is one millisecond.
    events.push_back({0, std::string("\xFF\x51\x03\x07\xA1\x20", 6)});
    events.push_back({0, {'\xC0', static_cast<char>(program)}});
    for (const TestNote& n : notes) {
        events.push_back({n.startMs, {'\x90', static_cast<char>(n.key), 100}});
        if (n.lengthMs >= 0)
            events.push_back({n.startMs + n.lengthMs, {'\x80', static_cast<char>(n.key), 0}});
    }
    // Stable, so events in the same millisecond keep their order: the program change stays ahead
    // of a note at 0, and a note of length 0 is still pressed before it is released.
    std::stable_sort(events.begin(), events.end(),
                     [](const Timed& a, const Timed& b) { return a.ms < b.ms; });
    // Added after sorting so that it ends the track. The explicit length keeps the zero byte, at
    // which a plain literal would be cut off.
    events.push_back({lengthMs, std::string("\xFF\x2F\x00", 3)});

    std::string track;
    int now = 0;
    for (const Timed& e : events) {
        PutVariableLength(track, static_cast<std::uint32_t>(e.ms - now));
        track += e.bytes;
        now = e.ms;
    }
    std::string file = "MThd";
    Put32(file, 6);
    file += std::string("\x00\x00\x00\x01\x01\xF4", 6); // format 0, one track, 500 ticks
    file += "MTrk";
    Put32(file, static_cast<std::uint32_t>(track.size()));
    return file + track;
}

// Fractions of a frame are dropped. 1.5 seconds give 66150 frames and 132300 bytes of data.
std::string MakeWavFile(double hz, double seconds)
{
    const auto frames = static_cast<std::uint32_t>(seconds * FramesPerSecond);
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2.0 * std::numbers::pi * hz * i / FramesPerSecond);
        // The signed step keeps negative samples as two's complement, -1 as FF FF; converting a
        // negative double straight to unsigned is undefined.
        PutLittle(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)), 2);
    }
    std::string file = "RIFF";
    // Counts all that follows this field: 4 bytes of WAVE, 24 of the format chunk and 8 of the
    // data header, then the samples.
    PutLittle(file, static_cast<std::uint32_t>(36 + data.size()), 4);
    file += "WAVEfmt ";
    PutLittle(file, 16, 4);
    PutLittle(file, 1, 2); // PCM
    PutLittle(file, 1, 2); // mono
    PutLittle(file, FramesPerSecond, 4);
    PutLittle(file, FramesPerSecond * 2, 4);
    PutLittle(file, 2, 2);
    PutLittle(file, 16, 2);
    file += "data";
    PutLittle(file, static_cast<std::uint32_t>(data.size()), 4);
    return file + data;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name)
{
    // Copied before setenv, which may invalidate the pointer. A variable that was unset leaves
    // m_saved empty and is removed again at the end.
    if (const char* old = std::getenv(name)) m_saved = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (m_saved)
        setenv(m_name.c_str(), m_saved->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

// A missing file gives no samples, and an odd last byte is dropped.
std::vector<std::int16_t> ReadDiskOutput(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(lo | (hi << 8));
    }
    return samples;
}

std::size_t DiskOutputFrames(const std::string& path)
{
    std::error_code error;
    // With the error code a missing file is reported, not thrown. A frame written only in part is
    // not counted.
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::size_t>(bytes / 4); // two 16-bit channels a frame
}

// Averages over both channels; a sine at half scale gives 0.125. The end is clamped to the data,
// and an empty range gives 0 instead of dividing by zero.
double Energy(const std::vector<std::int16_t>& stereo, std::size_t firstFrame, std::size_t endFrame)
{
    endFrame = std::min(endFrame, stereo.size() / 2);
    if (firstFrame >= endFrame) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 2 * firstFrame; i < 2 * endFrame; ++i) {
        const double v = stereo[i] / 32768.0;
        sum += v * v;
    }
    return sum / static_cast<double>(2 * (endFrame - firstFrame));
}

// Counts whole blocks of 441 frames, even for a shorter last one: 1000 loud frames count as 1323.
std::size_t AudibleFrames(const std::vector<std::int16_t>& stereo)
{
    constexpr std::size_t block = FramesPerSecond / 100;
    std::size_t audible = 0;
    for (std::size_t first = 0; first < stereo.size() / 2; first += block) {
        if (Energy(stereo, first, first + block) > AudibleEnergy) audible += block;
    }
    return audible;
}

double TotalEnergy(const std::vector<std::int16_t>& samples)
{
    // The mean times the number of samples gives back the sum.
    return Energy(samples, 0, samples.size() / 2) * double(samples.size());
}

std::vector<double> Envelope(const std::vector<std::int16_t>& stereo, std::size_t count)
{
    constexpr std::size_t block = FramesPerSecond / 20;
    const auto audible = std::find_if(stereo.begin(), stereo.end(),
                                      [](std::int16_t v) { return std::abs(v) > 100; });
    // Position in samples halved to frames. If none is loud enough this is the end of the data,
    // and each level is the floor.
    const auto first = static_cast<std::size_t>(audible - stereo.begin()) / 2;
    std::vector<double> levels;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = first + i * block;
        // The small addend avoids the logarithm of zero and sets silence to -120 dB.
        levels.push_back(10 * std::log10(Energy(stereo, from, from + block) + 1e-12));
    }
    return levels;
}

// From -1 to 1; taking off the means makes a constant offset in level irrelevant. b needs at least
// the length of a, and a constant series has no defined result (0 / 0).
double Correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const auto mean = [](const std::vector<double>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    };
    const double ma = mean(a);
    const double mb = mean(b);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// Alternates between sending the events that are due and rendering up to the next one, so each
// takes effect at its own frame. The result is empty if the song cannot be parsed or the SoundFont
// cannot be loaded.
std::vector<std::int16_t> RenderOffline(const std::string& midiFile, const std::string& soundFont,
                                        double tailSeconds)
{
    std::ifstream in(midiFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<MidiSong> song = ParseMidiFile(bytes);
    if (!song) return {};
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", double(FramesPerSecond));
    fluid_settings_setnum(settings, "synth.gain", 0.5);
    fluid_synth_t* synth = new_fluid_synth(settings);
    std::vector<std::int16_t> out;
    if (fluid_synth_sfload(synth, soundFont.c_str(), 1) != FLUID_FAILED) {
        const auto frameOf = [](std::int64_t us) {
            // Multiplies before dividing, in 64 bits: 500,000 us become frame 22050.
            return static_cast<std::size_t>(us * std::int64_t{FramesPerSecond} / 1'000'000);
        };
        const std::size_t total =
            frameOf(song->lengthUs) + static_cast<std::size_t>(tailSeconds * FramesPerSecond);
        out.resize(2 * total);
        std::size_t done = 0;
        std::size_t next = 0;
        while (done < total) {
            for (; next < song->events.size() && frameOf(song->events[next].timeUs) <= done;
                 ++next) {
                const MidiEvent& e = song->events[next];
                const int channel = e.status & 0x0F;
                switch (e.status & 0xF0) {
                case 0x80: fluid_synth_noteoff(synth, channel, e.data1); break;
                case 0x90:
                    // In MIDI a note-on with velocity 0 is a release.
                    if (e.data2 == 0)
                        fluid_synth_noteoff(synth, channel, e.data1);
                    else
                        fluid_synth_noteon(synth, channel, e.data1, e.data2);
                    break;
                case 0xB0: fluid_synth_cc(synth, channel, e.data1, e.data2); break;
                case 0xC0: fluid_synth_program_change(synth, channel, e.data1); break;
                // Two 7-bit halves, low one first: 0 and 64 give 8192, the centre.
                case 0xE0: fluid_synth_pitch_bend(synth, channel, e.data1 | (e.data2 << 7)); break;
                default: break;
                }
            }
            const std::size_t stop =
                next < song->events.size() ? frameOf(song->events[next].timeUs) : total;
            // At least 1, since events up to done have been sent, so the loop moves on. The limit
            // keeps events beyond the end from overrunning out.
            const std::size_t step = std::min(stop, total) - done;
            std::int16_t* at = out.data() + 2 * done;
            // Both channels go to the same buffer, at offsets 0 and 1 with a stride of 2, which
            // interleaves them.
            fluid_synth_write_s16(synth, static_cast<int>(step), at, 0, 2, at, 1, 2);
            done += step;
        }
    }
    // The synth goes first because it was made from the settings.
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return out;
}

// Reads Linux's /proc. A thread that ends meanwhile yields no name or no lines and is passed over.
// Names there hold at most 15 characters, which limits a useful prefix.
std::optional<long long> WakeUpsOfThreads(const std::string& prefix)
{
    std::optional<long long> total;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (!name.starts_with(prefix)) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            constexpr std::string_view key = "voluntary_ctxt_switches:";
            // Matching at the start of the line keeps out the nonvoluntary count, whose name
            // contains this key.
            if (line.starts_with(key))
                total = total.value_or(0) + std::stoll(line.substr(key.size()));
        }
    }
    return total;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Checked before the clock, so a zero timeout still tests once and a condition met during the
    // last sleep counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace rotavex::testing
