// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SequencerDevice.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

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

// The messages that set a channel's state rather than sound a note.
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

void WriteReply(const std::string& text, char* reply, std::uint32_t replyLength)
{
    if (!reply || replyLength == 0) return;
    const std::size_t count = std::min<std::size_t>(text.size(), replyLength - 1);
    std::memcpy(reply, text.data(), count);
    reply[count] = '\0';
}

// The whole file, or nothing with the reason when it cannot be read as a MIDI file.
MusicError ReadFile(const std::string& name, std::string& bytes)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error)) return MusicError::FileNotFound;
    const auto size = std::filesystem::file_size(name, error);
    if (error) return MusicError::FileNotFound;
    if (size > MaxMidiFileBytes) return MusicError::InvalidFile;
    std::ifstream in(name, std::ios::binary);
    if (!in) return MusicError::FileNotFound;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? MusicError::FileNotFound : MusicError::None;
}

} // namespace

// A FluidSynth synthesiser with a General MIDI SoundFont loaded.
class SequencerDevice::Synth {
public:
    // Null when no SoundFont could be loaded.
    static std::unique_ptr<Synth> Load(int rate)
    {
        std::error_code error;
        for (const SoundFontFile& file : SoundFontFiles) {
            if (!std::filesystem::exists(file.path, error)) continue;
            auto synth = std::unique_ptr<Synth>(new Synth(rate, file.loadSamplesInUse));
            if (synth->m_synth &&
                fluid_synth_sfload(synth->m_synth, file.path, 1) != FLUID_FAILED) {
                synth->m_path = file.path;
                return synth;
            }
        }
        return nullptr;
    }
    ~Synth()
    {
        if (m_synth) delete_fluid_synth(m_synth);
        if (m_settings) delete_fluid_settings(m_settings);
    }
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    fluid_synth_t* Get() const { return m_synth; }
    const std::string& Path() const { return m_path; }

private:
    Synth(int rate, bool loadSamplesInUse)
    {
        m_settings = new_fluid_settings();
        if (!m_settings) return;
        fluid_settings_setnum(m_settings, "synth.sample-rate", rate);
        fluid_settings_setnum(m_settings, "synth.gain", MusicGain);
        fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", loadSamplesInUse ? 1 : 0);
        // Every call into the synthesiser is made with the device's mutex held.
        fluid_settings_setint(m_settings, "synth.threadsafe-api", 0);
        m_synth = new_fluid_synth(m_settings);
    }

    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    std::string m_path;
};

SequencerDevice::SequencerDevice(AudioOutput& output)
    : m_output(output), m_clockStart(std::chrono::steady_clock::now())
{
    // FluidSynth's notices would go to the terminal; only its errors are kept.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    m_loader = std::thread([this] { LoadSoundFont(); });
    m_output.SetMusicSource(this);
}

SequencerDevice::~SequencerDevice()
{
    m_output.SetMusicSource(nullptr);
    // A SoundFont load cannot be cancelled; closing waits for it to finish.
    if (m_loader.joinable()) m_loader.join();
}

bool SequencerDevice::WaitForSoundFont(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_soundFontDone.wait_for(lock, timeout, [this] { return m_loadFinished; });
    return m_synth != nullptr;
}

std::string SequencerDevice::SoundFontPath()
{
    std::lock_guard lock(m_mutex);
    return m_synth ? m_synth->Path() : std::string();
}

void SequencerDevice::LoadSoundFont()
{
    // The synthesiser renders at the device's rate: known once it is open. Without a device
    // nothing is loaded.
    const std::optional<AudioFormat> format = m_output.WaitForFormat();
    std::unique_ptr<Synth> synth = format ? Synth::Load(format->rate) : nullptr;
    std::lock_guard lock(m_mutex);
    m_synth = std::move(synth);
    for (auto& entry : m_sequencers)
        entry.second.needsChase = true;
    m_loadFinished = true;
    m_soundFontDone.notify_all();
}

std::uint32_t SequencerDevice::SendString(std::string_view text, char* reply,
                                          std::uint32_t replyLength)
{
    MusicCommand command;
    MusicError error = ParseMusicCommand(text, command);
    std::string answer;
    if (error == MusicError::None && command.verb == MusicVerb::Open) {
        error = Open(command);
    } else if (error == MusicError::None) {
        std::unique_lock lock(m_mutex);
        AdvanceByClock();
        const auto found = m_sequencers.find(command.alias);
        if (found == m_sequencers.end()) {
            error = MusicError::AliasNotOpen;
        } else {
            Sequencer& sequencer = found->second;
            switch (command.verb) {
            case MusicVerb::Play: error = Play(sequencer, command); break;
            case MusicVerb::Stop:
                if (sequencer.playing) SilenceChannels(sequencer);
                sequencer.playing = false;
                break;
            case MusicVerb::Close:
                if (sequencer.playing) SilenceChannels(sequencer);
                m_sequencers.erase(found);
                break;
            case MusicVerb::Status: answer = Status(sequencer, command.item); break;
            case MusicVerb::Open: break;
            }
        }
        // The output may sleep: a tune that starts wakes it, once the mutex is free for the
        // audio thread.
        lock.unlock();
        if (command.verb == MusicVerb::Play && error == MusicError::None) m_output.Wake();
    }
    if (error != MusicError::None) return static_cast<std::uint32_t>(error);
    WriteReply(answer, reply, replyLength);
    return 0;
}

MusicError SequencerDevice::Open(const MusicCommand& command)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_sequencers.count(command.alias)) return MusicError::AliasInUse;
    }
    // Read and parsed without the lock, so the audio thread never waits for the disk.
    std::string bytes;
    if (const MusicError error = ReadFile(command.file, bytes); error != MusicError::None)
        return error;
    std::optional<MidiSong> song = ParseMidiFile(bytes);
    if (!song) return MusicError::InvalidFile;

    std::lock_guard lock(m_mutex);
    AdvanceByClock();
    Sequencer sequencer;
    sequencer.song = std::move(*song);
    const bool added = m_sequencers.emplace(command.alias, std::move(sequencer)).second;
    return added ? MusicError::None : MusicError::AliasInUse;
}

MusicError SequencerDevice::Play(Sequencer& sequencer, const MusicCommand& command)
{
    if (command.fromMs) {
        if (*command.fromMs > sequencer.song.lengthUs / 1000) return MusicError::OutOfRange;
        // A jump while playing cuts the notes that sound; after a stop or at the end they are
        // already cut or released, and a loop restart lets the last release ring on.
        if (sequencer.playing) SilenceChannels(sequencer);
        const std::int64_t target = std::int64_t{*command.fromMs} * m_rate / 1000;
        const auto& events = sequencer.song.events;
        sequencer.positionFrames = target;
        sequencer.nextEvent =
            static_cast<std::size_t>(std::partition_point(events.begin(), events.end(),
                                                          [this, target](const MidiEvent& e) {
                                                              return FrameOf(e.timeUs) < target;
                                                          }) -
                                     events.begin());
    } else if (sequencer.playing) {
        return MusicError::None;
    }
    sequencer.playing = true;
    sequencer.needsChase = true;
    return MusicError::None;
}

std::string SequencerDevice::Status(const Sequencer& sequencer, StatusItem item) const
{
    switch (item) {
    case StatusItem::Mode: return sequencer.playing ? "playing" : "stopped";
    case StatusItem::Position: return std::to_string(sequencer.positionFrames * 1000 / m_rate);
    case StatusItem::Length: return std::to_string(sequencer.song.lengthUs / 1000);
    }
    return {};
}

std::int64_t SequencerDevice::FrameOf(std::int64_t timeUs) const
{
    return timeUs * m_rate / 1'000'000;
}

bool SequencerDevice::RenderMusic(void* frames, int frameCount, const AudioFormat& format)
{
    std::memset(frames, 0, std::size_t(frameCount) * std::size_t(format.BytesPerFrame()));
    std::lock_guard lock(m_mutex);
    if (!m_followsDevice) FollowTheDevice(format);
    Advance(frames, frameCount);
    const bool anyPlaying = std::any_of(m_sequencers.begin(), m_sequencers.end(),
                                        [](const auto& entry) { return entry.second.playing; });
    return anyPlaying || (m_synth && fluid_synth_get_active_voice_count(m_synth->Get()) > 0);
}

void SequencerDevice::FollowTheDevice(const AudioFormat& format)
{
    // The clock's time up to the device's first buffer counts, then the device's frames.
    AdvanceByClock();
    for (auto& entry : m_sequencers)
        entry.second.positionFrames = entry.second.positionFrames * format.rate / m_rate;
    m_rate = format.rate;
    m_format = format;
    m_followsDevice = true;
}

void SequencerDevice::AdvanceByClock()
{
    if (m_followsDevice) return; // the audio thread advances the sequencers
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - m_clockStart);
    const std::int64_t target = FrameOf(elapsed.count());
    Advance(nullptr, target - m_clockFrames);
    m_clockFrames = target;
}

void SequencerDevice::Advance(void* out, std::int64_t frameCount)
{
    fluid_synth_t* synth = m_synth ? m_synth->Get() : nullptr;
    if (synth) {
        for (auto& entry : m_sequencers) {
            if (entry.second.playing && entry.second.needsChase) Chase(entry.second);
        }
    }
    // A synthesizer with nothing to play and no note still sounding renders silence: skip it, so
    // that a game without music costs no synthesis.
    const bool anyPlaying = std::any_of(m_sequencers.begin(), m_sequencers.end(),
                                        [](const auto& entry) { return entry.second.playing; });
    const bool audible = synth && (anyPlaying || fluid_synth_get_active_voice_count(synth) > 0);
    // Steps from one event to the next, so that every event sounds at its own frame.
    std::int64_t done = 0;
    while (true) {
        std::int64_t step = frameCount - done;
        for (auto& entry : m_sequencers) {
            Sequencer& sequencer = entry.second;
            if (!sequencer.playing) continue;
            SendDueEvents(sequencer);
            const auto& events = sequencer.song.events;
            const std::int64_t stop = sequencer.nextEvent < events.size()
                                          ? FrameOf(events[sequencer.nextEvent].timeUs)
                                          : FrameOf(sequencer.song.lengthUs);
            if (stop <= sequencer.positionFrames) {
                sequencer.playing = false; // played to its end
                continue;
            }
            step = std::min(step, stop - sequencer.positionFrames);
        }
        if (step <= 0) break;
        if (audible && out && m_format.floatSamples) {
            float* at = static_cast<float*>(out) + done * AudioOutput::Channels;
            fluid_synth_write_float(synth, static_cast<int>(step), at, 0, AudioOutput::Channels, at,
                                    1, AudioOutput::Channels);
        } else if (audible && out) {
            std::int16_t* at = static_cast<std::int16_t*>(out) + done * AudioOutput::Channels;
            fluid_synth_write_s16(synth, static_cast<int>(step), at, 0, AudioOutput::Channels, at,
                                  1, AudioOutput::Channels);
        }
        for (auto& entry : m_sequencers) {
            if (entry.second.playing) entry.second.positionFrames += step;
        }
        done += step;
    }
}

void SequencerDevice::SendDueEvents(Sequencer& sequencer)
{
    fluid_synth_t* synth = m_synth ? m_synth->Get() : nullptr;
    const auto& events = sequencer.song.events;
    while (sequencer.nextEvent < events.size() &&
           FrameOf(events[sequencer.nextEvent].timeUs) <= sequencer.positionFrames) {
        if (synth) SendEvent(synth, events[sequencer.nextEvent]);
        ++sequencer.nextEvent;
    }
}

void SequencerDevice::Chase(Sequencer& sequencer)
{
    fluid_synth_t* synth = m_synth->Get();
    const std::uint16_t mask = sequencer.song.channelMask;
    for (int channel = 0; channel < MidiChannels; ++channel) {
        if (!(mask & (1u << channel))) continue;
        fluid_synth_cc(synth, channel, ResetAllControllers, 0);
        fluid_synth_cc(synth, channel, VolumeController, DefaultVolume);
        fluid_synth_cc(synth, channel, PanController, CentrePan);
        fluid_synth_program_change(synth, channel, 0);
    }
    const auto& events = sequencer.song.events;
    for (std::size_t i = 0; i < sequencer.nextEvent; ++i) {
        if (SetsChannelState(events[i])) SendEvent(synth, events[i]);
    }
    sequencer.needsChase = false;
}

void SequencerDevice::SilenceChannels(const Sequencer& sequencer)
{
    if (!m_synth) return;
    for (int channel = 0; channel < MidiChannels; ++channel) {
        if (sequencer.song.channelMask & (1u << channel))
            fluid_synth_all_sounds_off(m_synth->Get(), channel);
    }
}

} // namespace rotavex
