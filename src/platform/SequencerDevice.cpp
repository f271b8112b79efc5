// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SequencerDevice.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

namespace rotavex {

namespace {

constexpr int MidiChannels = 16;
constexpr int MidiKeys = 128;
// A live pass hands over to the rendering this long after the last of the notes that sounded at
// its start has been released: their release and reverberation have died away by then.
constexpr double SettleSeconds = 0.5;
// The hand-over's crossfade: 20 ms.
constexpr std::int64_t CrossfadesPerSecond = 50;
constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();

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

bool IsNoteOn(const MidiEvent& e)
{
    return (e.status & 0xF0) == 0x90 && e.data2 > 0;
}

bool IsNoteOff(const MidiEvent& e)
{
    return (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0);
}

// Hands count frames of the rendering from frame first on to each, unpacked a block at a time:
// each(frames, frame of the count the block begins at, frames in the block).
template <class Each>
void ForEachRendered(const RenderedSong& song, std::int64_t first, std::int64_t count, Each each)
{
    // Each block is read into it before it is used.
    std::array<std::int16_t, PackedAudio::BlockFrames * AudioOutput::Channels> frames;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t step = std::min(count - done, PackedAudio::BlockFrames);
        song.Read(first + done, step, frames.data());
        each(frames.data(), done, step);
        done += step;
    }
}

// Adds count frames of the rendering from frame from into out at frame offset.
void AddFrames(void* out, const AudioFormat& format, std::int64_t offset, const RenderedSong& song,
               std::int64_t from, std::int64_t count)
{
    ForEachRendered(
        song, from, count, [&](const std::int16_t* in, std::int64_t at, std::int64_t n) {
            const auto samples = static_cast<std::size_t>(n) * AudioOutput::Channels;
            const auto first = static_cast<std::size_t>(offset + at) * AudioOutput::Channels;
            if (format.floatSamples) {
                float* to = static_cast<float*>(out) + first;
                for (std::size_t i = 0; i < samples; ++i)
                    to[i] += static_cast<float>(in[i]) / 32768.0f;
            } else {
                std::int16_t* to = static_cast<std::int16_t*>(out) + first;
                for (std::size_t i = 0; i < samples; ++i)
                    to[i] = static_cast<std::int16_t>(std::clamp(to[i] + in[i], -32768, 32767));
            }
        });
}

} // namespace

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

bool SequencerDevice::WaitForRenderings(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::shared_ptr<const RenderedSong>> renderings;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_sequencers) {
            if (!entry.second.rendering) return false;
            renderings.push_back(entry.second.rendering);
        }
    }
    return std::all_of(renderings.begin(), renderings.end(), [&](const auto& rendering) {
        return m_renderer.WaitUntilDone(*rendering, deadline);
    });
}

std::int64_t SequencerDevice::SynthesizedFrames()
{
    std::lock_guard lock(m_mutex);
    return m_synthFrames;
}

void SequencerDevice::LoadSoundFont()
{
    // The synthesiser renders at the device's rate: known once it is open. Without a device
    // nothing is loaded.
    const std::optional<AudioFormat> format = m_output.WaitForFormat();
    std::unique_ptr<Synthesizer> synth = format ? Synthesizer::Load(format->rate) : nullptr;
    std::optional<Synthesizer::Recipe> recipe;
    if (synth) recipe = synth->HowLoaded();
    {
        std::lock_guard lock(m_mutex);
        m_synth = std::move(synth);
        for (auto& entry : m_sequencers)
            entry.second.needsChase = true;
        m_loadFinished = true;
        m_soundFontDone.notify_all();
    }
    // The renderer's synthesiser is loaded just like it.
    if (recipe) m_renderer.Start(std::move(*recipe));
}

std::uint32_t SequencerDevice::SendString(std::string_view text, char* reply,
                                          std::uint32_t replyLength)
{
    MusicCommand command;
    MusicError error = ParseMusicCommand(text, command);
    std::string answer;
    // Freed once the mutex is let go: the last hold on a rendering frees megabytes.
    std::optional<decltype(m_sequencers)::node_type> closed;
    std::vector<Release> ended;
    if (error == MusicError::None && command.verb == MusicVerb::Open) {
        error = Open(command);
    } else if (error == MusicError::None) {
        std::lock_guard commands(m_commandMutex);
        const auto found = m_sequencers.find(command.alias);
        if (found == m_sequencers.end() && m_followsDevice) {
            error = MusicError::AliasNotOpen;
        } else if (command.verb == MusicVerb::Status && command.item == StatusItem::Mode &&
                   m_followsDevice) {
            // Asked every frame: answered without waiting for the audio thread.
            answer = found->second.playing ? "playing" : "stopped";
        } else {
            std::unique_lock lock(m_mutex);
            AdvanceByClock();
            if (found == m_sequencers.end()) {
                error = MusicError::AliasNotOpen;
            } else {
                Sequencer& sequencer = found->second;
                switch (command.verb) {
                case MusicVerb::Play: error = Play(sequencer, command); break;
                case MusicVerb::Stop:
                    if (sequencer.playing) Cut(sequencer);
                    sequencer.playing = false;
                    break;
                case MusicVerb::Close:
                    if (sequencer.playing) Cut(sequencer);
                    for (const std::int64_t at : sequencer.releaseAt) {
                        if (at >= 0) m_releases.push_back({sequencer.rendering, at});
                    }
                    closed = m_sequencers.extract(found);
                    break;
                case MusicVerb::Status: answer = Status(sequencer, command.item); break;
                case MusicVerb::Open: break;
                }
            }
            const auto rung = std::partition(m_releases.begin(), m_releases.end(),
                                             [](auto& r) { return r.at < r.rendering->Frames(); });
            ended.assign(std::make_move_iterator(rung), std::make_move_iterator(m_releases.end()));
            m_releases.erase(rung, m_releases.end());
            // The output may sleep: a tune that starts wakes it, once the mutex is free for the
            // audio thread.
            lock.unlock();
            if (command.verb == MusicVerb::Play && error == MusicError::None) m_output.Wake();
        }
    }
    if (error != MusicError::None) return static_cast<std::uint32_t>(error);
    WriteReply(answer, reply, replyLength);
    return 0;
}

MusicError SequencerDevice::Open(const MusicCommand& command)
{
    std::lock_guard commands(m_commandMutex);
    if (m_sequencers.count(command.alias)) return MusicError::AliasInUse;
    // Read and parsed without the lock, so the audio thread never waits for the disk.
    std::string bytes;
    if (const MusicError error = ReadFile(command.file, bytes); error != MusicError::None)
        return error;
    std::optional<MidiSong> song = ParseMidiFile(bytes);
    if (!song) return MusicError::InvalidFile;
    std::shared_ptr<const RenderedSong> rendering = m_renderer.Ask(std::move(bytes), *song);

    std::lock_guard lock(m_mutex);
    AdvanceByClock();
    Sequencer& sequencer = m_sequencers.try_emplace(command.alias).first->second;
    sequencer.song = std::move(*song);
    sequencer.rendering = std::move(rendering);
    return MusicError::None;
}

MusicError SequencerDevice::Play(Sequencer& sequencer, const MusicCommand& command)
{
    if (command.fromMs) {
        if (*command.fromMs > sequencer.song.lengthUs / 1000) return MusicError::OutOfRange;
        // A jump while playing cuts the notes that sound; after a stop or at the end they are
        // already cut or released, and a loop restart lets the last release ring on.
        if (sequencer.playing) Cut(sequencer);
        sequencer.positionFrames = std::int64_t{*command.fromMs} * m_rate / 1000;
    } else if (sequencer.playing) {
        return MusicError::None;
    }
    // The first event not yet sent, also after a pass from memory, which sends none.
    const auto& events = sequencer.song.events;
    const std::int64_t position = sequencer.positionFrames;
    sequencer.nextEvent = static_cast<std::size_t>(
        std::partition_point(events.begin(), events.end(),
                             [&](const MidiEvent& e) { return FrameOf(e.timeUs) < position; }) -
        events.begin());
    sequencer.playing = true;
    // From the start the rendering sounds just as the synthesiser would.
    sequencer.fromRendering = sequencer.positionFrames == 0 && m_followsDevice &&
                              sequencer.rendering && sequencer.rendering->Complete();
    sequencer.needsChase = !sequencer.fromRendering;
    sequencer.holdFrames = 0;
    sequencer.linedUp = false;
    sequencer.crossfaded = 0;
    sequencer.handOverFrom = sequencer.fromRendering ? 0 : HandOverFrom(sequencer);
    return MusicError::None;
}

void SequencerDevice::Cut(Sequencer& sequencer)
{
    SilenceChannels(sequencer);
    // The release from the rendering is cut with the synthesiser's notes.
    sequencer.releaseAt.fill(-1);
}

std::int64_t SequencerDevice::HandOverFrom(const Sequencer& sequencer) const
{
    // The notes sounding at the start, which the live pass does not sound and the rendering
    // does: the pass hands over once the last of them has been released and has died away.
    const std::int64_t start = sequencer.positionFrames;
    const auto& events = sequencer.song.events;
    std::array<std::array<int, MidiKeys>, MidiChannels> sounding{};
    int count = 0;
    std::size_t i = 0;
    for (; i < events.size() && FrameOf(events[i].timeUs) < start; ++i) {
        int& on = sounding[events[i].status & 0x0F][events[i].data1 & 0x7F];
        if (IsNoteOn(events[i])) {
            ++on;
            ++count;
        } else if (IsNoteOff(events[i]) && on > 0) {
            --on;
            --count;
        }
    }
    std::int64_t lastRelease = start;
    for (; i < events.size() && count > 0; ++i) {
        int& on = sounding[events[i].status & 0x0F][events[i].data1 & 0x7F];
        if (IsNoteOff(events[i]) && on > 0) {
            count -= on;
            on = 0;
            lastRelease = FrameOf(events[i].timeUs);
        }
    }
    if (count > 0) return Never; // held to the end: the next pass from the start hands over
    return lastRelease + static_cast<std::int64_t>(SettleSeconds * static_cast<double>(m_rate));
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
    return FrameAt(timeUs, m_rate);
}

bool SequencerDevice::RenderMusic(void* frames, int frameCount, const AudioFormat& format)
{
    std::memset(frames, 0, std::size_t(frameCount) * std::size_t(format.BytesPerFrame()));
    std::lock_guard lock(m_mutex);
    if (!m_followsDevice) FollowTheDevice(format);
    Advance(frames, frameCount);
    const Sequencer* handedOver = HandOver(frames, frameCount);
    MixRenderings(frames, frameCount, handedOver);
    return Sounding();
}

bool SequencerDevice::Sounding() const
{
    const auto ringing = [](const Sequencer& s) {
        return std::any_of(s.releaseAt.begin(), s.releaseAt.end(),
                           [&](std::int64_t at) { return at >= 0 && at < s.rendering->Frames(); });
    };
    const bool sequencers = std::any_of(m_sequencers.begin(), m_sequencers.end(), [&](auto& e) {
        return e.second.playing || ringing(e.second);
    });
    const bool releases = std::any_of(m_releases.begin(), m_releases.end(),
                                      [](auto& r) { return r.at < r.rendering->Frames(); });
    return sequencers || releases ||
           (m_synth && fluid_synth_get_active_voice_count(m_synth->Get()) > 0);
}

void SequencerDevice::FollowTheDevice(const AudioFormat& format)
{
    // The clock's time up to the device's first buffer counts, then the device's frames.
    AdvanceByClock();
    for (auto& entry : m_sequencers)
        entry.second.positionFrames = entry.second.positionFrames * format.rate / m_rate;
    m_rate = format.rate;
    m_format = format;
    // Chased again now that the synthesiser renders, so that their passes line up with their
    // renderings.
    for (auto& entry : m_sequencers) {
        entry.second.handOverFrom = HandOverFrom(entry.second);
        entry.second.needsChase = entry.second.playing;
    }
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
    // The passes the synthesiser plays; those from a rendering are mixed afterwards.
    const auto live = [](const Sequencer& s) { return s.playing && !s.fromRendering; };
    fluid_synth_t* synth = m_synth ? m_synth->Get() : nullptr;
    if (synth) {
        for (auto& entry : m_sequencers) {
            if (live(entry.second) && entry.second.needsChase) Chase(entry.second, out != nullptr);
        }
    }
    // A synthesizer with nothing to play and no note still sounding renders silence: skip it, so
    // that a game without music costs no synthesis.
    const bool anyLive = std::any_of(m_sequencers.begin(), m_sequencers.end(),
                                     [&](const auto& entry) { return live(entry.second); });
    const bool audible = synth && (anyLive || fluid_synth_get_active_voice_count(synth) > 0);
    for (auto& entry : m_sequencers)
        entry.second.bufferStart = entry.second.positionFrames;
    // Steps from one event to the next, so that every event sounds at its own frame.
    std::int64_t done = 0;
    while (true) {
        std::int64_t step = frameCount - done;
        for (auto& entry : m_sequencers) {
            Sequencer& sequencer = entry.second;
            if (!live(sequencer)) continue;
            if (sequencer.holdFrames > 0) {
                step = std::min(step, sequencer.holdFrames);
                continue;
            }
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
            m_synthFrames += step;
        } else if (audible && out) {
            std::int16_t* at = static_cast<std::int16_t*>(out) + done * AudioOutput::Channels;
            fluid_synth_write_s16(synth, static_cast<int>(step), at, 0, AudioOutput::Channels, at,
                                  1, AudioOutput::Channels);
            m_synthFrames += step;
        }
        for (auto& entry : m_sequencers) {
            Sequencer& sequencer = entry.second;
            if (!live(sequencer)) continue;
            if (sequencer.holdFrames > 0)
                sequencer.holdFrames -= step;
            else
                sequencer.positionFrames += step;
        }
        done += step;
    }
}

const SequencerDevice::Sequencer* SequencerDevice::HandOver(void* out, std::int64_t frameCount)
{
    // Only a pass that plays alone, so that the synthesiser's output is its own, and that has
    // played this whole buffer live, lined up with its rendering and past its settling.
    Sequencer* pass = nullptr;
    for (auto& entry : m_sequencers) {
        if (!entry.second.playing) continue;
        if (pass) return nullptr;
        pass = &entry.second;
    }
    if (!pass || pass->fromRendering || !pass->linedUp || pass->holdFrames > 0 ||
        !pass->rendering || !pass->rendering->Complete())
        return nullptr;
    const std::int64_t start = pass->bufferStart;
    if (pass->positionFrames - start != frameCount || start < pass->handOverFrom ||
        pass->rendering->SongFrames() < pass->positionFrames)
        return nullptr;

    const double length =
        static_cast<double>(std::max<std::int64_t>(1, m_rate / CrossfadesPerSecond));
    ForEachRendered(
        *pass->rendering, start, frameCount,
        [&](const std::int16_t* rendered, std::int64_t first, std::int64_t count) {
            for (std::int64_t i = 0; i < count; ++i) {
                const double gain =
                    std::min(1.0, static_cast<double>(pass->crossfaded + first + i + 1) / length);
                for (int c = 0; c < AudioOutput::Channels; ++c) {
                    const auto r = static_cast<std::size_t>(i * AudioOutput::Channels + c);
                    const auto at = static_cast<std::size_t>(first * AudioOutput::Channels) + r;
                    if (m_format.floatSamples) {
                        float& sample = static_cast<float*>(out)[at];
                        sample = static_cast<float>(sample * (1.0 - gain) +
                                                    rendered[r] / 32768.0 * gain);
                    } else {
                        std::int16_t& sample = static_cast<std::int16_t*>(out)[at];
                        sample = static_cast<std::int16_t>(
                            std::clamp(std::lround(sample * (1.0 - gain) + rendered[r] * gain),
                                       -32768L, 32767L));
                    }
                }
            }
        });
    pass->crossfaded += frameCount;
    if (static_cast<double>(pass->crossfaded) >= length) {
        // From the next buffer on the pass plays from memory; its notes go on in the rendering.
        pass->fromRendering = true;
        SilenceChannels(*pass);
    }
    return pass;
}

void SequencerDevice::MixRenderings(void* out, std::int64_t frameCount, const Sequencer* handedOver)
{
    const auto release = [&](std::int64_t& at, const RenderedSong& song, std::int64_t offset) {
        if (at < 0 || at >= song.Frames()) return;
        const std::int64_t count = std::min(frameCount - offset, song.Frames() - at);
        AddFrames(out, m_format, offset, song, at, count);
        at += count;
    };
    for (auto& entry : m_sequencers) {
        Sequencer& sequencer = entry.second;
        if (!sequencer.rendering || !sequencer.rendering->Complete()) continue;
        const RenderedSong& song = *sequencer.rendering;
        for (std::int64_t& at : sequencer.releaseAt)
            release(at, song, 0);
        if (!sequencer.playing || !sequencer.fromRendering || &sequencer == handedOver) continue;
        const std::int64_t count =
            std::min(frameCount, song.SongFrames() - sequencer.positionFrames);
        AddFrames(out, m_format, 0, song, sequencer.positionFrames, count);
        sequencer.positionFrames += count;
        if (sequencer.positionFrames < song.SongFrames()) continue;
        // Played to its end: the release of its last notes rings on in place of the oldest.
        sequencer.playing = false;
        std::int64_t& oldest =
            *std::min_element(sequencer.releaseAt.begin(), sequencer.releaseAt.end());
        oldest = song.SongFrames();
        release(oldest, song, count);
    }
    for (Release& r : m_releases)
        release(r.at, *r.rendering, 0);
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

void SequencerDevice::Chase(Sequencer& sequencer, bool rendering)
{
    fluid_synth_t* synth = m_synth->Get();
    ResetChannels(synth, sequencer.song.channelMask);
    const auto& events = sequencer.song.events;
    for (std::size_t i = 0; i < sequencer.nextEvent; ++i) {
        if (SetsChannelState(events[i])) SendEvent(synth, events[i]);
    }
    sequencer.needsChase = false;
    // The rendering starts on one of its synthesiser's blocks: the pass waits until a block of
    // ours begins at the same frame of the song.
    sequencer.linedUp = rendering;
    if (rendering) {
        const std::int64_t ahead = (sequencer.positionFrames - m_synthFrames) % SynthBlockFrames;
        sequencer.holdFrames = ahead < 0 ? ahead + SynthBlockFrames : ahead;
    }
}

void SequencerDevice::SilenceChannels(const Sequencer& sequencer)
{
    if (m_synth) rotavex::SilenceChannels(m_synth->Get(), sequencer.song.channelMask);
}

} // namespace rotavex
