// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Synthesizer.h"

#include <fluidsynth.h>

#include <array>
#include <filesystem>

namespace rotavex {

namespace {

// General MIDI SoundFonts of the standard Debian packages: the small one the game depends on,
// else the large one. FluidR3 (141 MB of samples) would take the game past 200 MB when loaded
// whole, so only the samples of the instruments in use are read from it ("dynamic sample
// loading"); TimGM6mb is read whole, so that no instrument change ever reads the disk.
struct SoundFontFile {
    const char* path;
    bool loadSamplesInUse;
};
constexpr std::array<SoundFontFile, 2> SoundFontFiles = {{
    {"/usr/share/sounds/sf2/TimGM6mb.sf2", false},
    {"/usr/share/sounds/sf2/FluidR3_GM.sf2", true},
}};
// Synthesiser output level: leaves headroom for a full arrangement plus the effects on top.
constexpr double MusicGain = 0.5;
constexpr int MidiChannels = 16;
// Controller numbers 120 and above are channel mode messages (all sounds off, reset...).
constexpr std::uint8_t FirstModeController = 120;
constexpr int ResetAllControllers = 121;
constexpr int VolumeController = 7;
constexpr int PanController = 10;
constexpr int DefaultVolume = 100;
constexpr int CentrePan = 64;

} // namespace

// FluidSynth's OpenMP runtime (libgomp), which it brings along.
extern "C" void omp_set_num_threads(int threads);

std::unique_ptr<Synthesizer> Synthesizer::Load(int rate)
{
    std::error_code error;
    for (const SoundFontFile& file : SoundFontFiles) {
        if (!std::filesystem::exists(file.path, error)) continue;
        auto synth = std::unique_ptr<Synthesizer>(new Synthesizer(rate, file.loadSamplesInUse));
        if (synth->LoadFile(file.path)) return synth;
    }
    return nullptr;
}

std::unique_ptr<Synthesizer> Synthesizer::Load(const Recipe& recipe)
{
    auto synth =
        std::unique_ptr<Synthesizer>(new Synthesizer(recipe.rate, recipe.loadSamplesInUse));
    return synth->LoadFile(recipe.path) ? std::move(synth) : nullptr;
}

Synthesizer::Synthesizer(int rate, bool loadSamplesInUse)
    : m_rate(rate), m_loadSamplesInUse(loadSamplesInUse)
{
    m_settings = new_fluid_settings();
    if (!m_settings) return;
    fluid_settings_setnum(m_settings, "synth.sample-rate", rate);
    fluid_settings_setnum(m_settings, "synth.gain", MusicGain);
    fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", loadSamplesInUse ? 1 : 0);
    // One thread at a time calls it, so FluidSynth's own lock is not needed.
    fluid_settings_setint(m_settings, "synth.threadsafe-api", 0);
    m_synth = new_fluid_synth(m_settings);
}

Synthesizer::~Synthesizer()
{
    if (m_synth) delete_fluid_synth(m_synth);
    if (m_settings) delete_fluid_settings(m_settings);
}

bool Synthesizer::LoadFile(const std::string& path)
{
    if (!m_synth) return false;
    // FluidSynth converts a SoundFont's samples on a team of OpenMP threads, one a core, each
    // spinning a while once done. For a General MIDI SoundFont the loading thread alone is done
    // in half the time (35 ms rather than 70 for TimGM6mb) and wastes nothing: it loads alone,
    // and so do the parallel regions it runs later.
    omp_set_num_threads(1);
    if (fluid_synth_sfload(m_synth, path.c_str(), 1) == FLUID_FAILED) return false;
    m_path = path;
    return true;
}

void SendEvent(fluid_synth_t* synth, const MidiEvent& e)
{
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, channel, e.data1); break;
    case 0x90:
        if (e.data2 == 0)
            fluid_synth_noteoff(synth, channel, e.data1);
        else
            fluid_synth_noteon(synth, channel, e.data1, e.data2);
        break;
    case 0xA0: fluid_synth_key_pressure(synth, channel, e.data1, e.data2); break;
    case 0xB0: fluid_synth_cc(synth, channel, e.data1, e.data2); break;
    case 0xC0: fluid_synth_program_change(synth, channel, e.data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, channel, e.data1); break;
    case 0xE0: fluid_synth_pitch_bend(synth, channel, e.data1 | (e.data2 << 7)); break;
    default: break;
    }
}

bool SetsChannelState(const MidiEvent& e)
{
    switch (e.status & 0xF0) {
    case 0xB0: return e.data1 < FirstModeController;
    case 0xC0:
    case 0xD0:
    case 0xE0: return true;
    default: return false;
    }
}

void ResetChannels(fluid_synth_t* synth, std::uint16_t channelMask)
{
    for (int channel = 0; channel < MidiChannels; ++channel) {
        if (!(channelMask & (1u << channel))) continue;
        fluid_synth_cc(synth, channel, ResetAllControllers, 0);
        fluid_synth_cc(synth, channel, VolumeController, DefaultVolume);
        fluid_synth_cc(synth, channel, PanController, CentrePan);
        fluid_synth_program_change(synth, channel, 0);
    }
}

void SilenceChannels(fluid_synth_t* synth, std::uint16_t channelMask)
{
    for (int channel = 0; channel < MidiChannels; ++channel) {
        if (channelMask & (1u << channel)) fluid_synth_all_sounds_off(synth, channel);
    }
}

} // namespace rotavex
