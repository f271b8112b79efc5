// SPDX-License-Identifier: GPL-3.0-or-later
// Audio files and devices for the music and effect tests: small MIDI and WAV files made on the
// spot, SDL's audio driver chosen per test, and the disk driver's output read back as samples.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rotavex::testing {

struct TestNote {
    int key;
    int startMs;
    int lengthMs; // negative: never released
};

// A format 0 file at one tick per millisecond: program on channel 0, then the notes at
// velocity 100, the track ending at lengthMs.
std::string MakeMidiFile(const std::vector<TestNote>& notes, int lengthMs, int program = 0);

// A mono 16-bit 44.1 kHz WAV file of a sine tone at half scale.
std::string MakeWavFile(double hz, double seconds);

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};

// Interleaved 16-bit stereo frames as the disk driver wrote them (raw, at 44.1 kHz).
std::vector<std::int16_t> ReadDiskOutput(const std::string& path);
// How many frames the disk driver has written to path so far; 0 before the file exists.
std::size_t DiskOutputFrames(const std::string& path);

// Mean square of the samples of frames [firstFrame, endFrame), full scale 1.0.
double Energy(const std::vector<std::int16_t>& stereo, std::size_t firstFrame,
              std::size_t endFrame);

// Frames of the output whose 10 ms block is audible.
std::size_t AudibleFrames(const std::vector<std::int16_t>& stereo);

// The sum of the squares of the samples, full scale 1.0.
double TotalEnergy(const std::vector<std::int16_t>& samples);

// The level in dB of each 50 ms block from the first audible sample (about -50 dBFS) on,
// count blocks.
std::vector<double> Envelope(const std::vector<std::int16_t>& stereo, std::size_t count);

double Correlation(const std::vector<double>& a, const std::vector<double>& b);

// The song rendered offline by FluidSynth with soundFont, as the game has always set it up:
// 44.1 kHz 16-bit stereo, gain 0.5, reverb and chorus at FluidSynth's defaults; tailSeconds of
// release after the end.
std::vector<std::int16_t> RenderOffline(const std::string& midiFile, const std::string& soundFont,
                                        double tailSeconds);

// Voluntary context switches so far of this process's threads whose name starts with prefix
// (SDL names its audio thread "SDLAudioP<n>"): each one is a sleep that ended, a wake-up.
// Nothing when no such thread runs.
std::optional<long long> WakeUpsOfThreads(const std::string& prefix);

// Polls condition until it holds or timeout passes; returns whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

inline constexpr std::size_t FramesPerSecond = 44100;
// Mean square above this is sound (about -50 dBFS RMS); below SilentEnergy is silence.
inline constexpr double AudibleEnergy = 1e-5;
inline constexpr double SilentEnergy = 1e-8;

} // namespace rotavex::testing
