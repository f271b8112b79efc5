// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SongRenderer.h"

#include <fluidsynth.h>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace rotavex {

namespace {

constexpr int Channels = 2;
// Frames rendered between two looks at whether the song is still wanted.
constexpr std::int64_t ChunkFrames = 4096;
constexpr int LowestPriority = 19;

std::size_t BytesOf(std::int64_t frames)
{
    return static_cast<std::size_t>(frames) * Channels * sizeof(std::int16_t);
}

} // namespace

RenderedSong::RenderedSong(std::string fileBytes, MidiSong song)
    : m_fileBytes(std::move(fileBytes)), m_song(std::move(song))
{}

SongRenderer::~SongRenderer()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_stop = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
}

void SongRenderer::Start(Synthesizer::Recipe recipe)
{
    std::lock_guard lock(m_mutex);
    m_recipe = std::move(recipe);
    StartThreadIfNeeded();
}

void SongRenderer::StartThreadIfNeeded()
{
    if (m_running || m_closing || !m_recipe || !NextToRender()) return;
    // The last thread has ended, or is about to: it wants the lock no more.
    if (m_thread.joinable()) m_thread.join();
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

std::shared_ptr<const RenderedSong> SongRenderer::Ask(std::string fileBytes, const MidiSong& song)
{
    std::lock_guard lock(m_mutex);
    for (const std::shared_ptr<RenderedSong>& known : m_songs) {
        if (known->m_fileBytes != fileBytes) continue;
        if (known->m_state == RenderedSong::State::Failed) return nullptr;
        known->m_lastAsked = ++m_asks;
        return known;
    }
    auto added = std::make_shared<RenderedSong>(std::move(fileBytes), song);
    added->m_lastAsked = ++m_asks;
    m_songs.push_back(added);
    // The song under way gives way when nothing plays it any more: only this list and the
    // renderer hold it.
    for (const std::shared_ptr<RenderedSong>& known : m_songs) {
        if (known.get() == m_underWay && known.use_count() <= 2) m_stop = true;
    }
    StartThreadIfNeeded();
    m_changed.notify_all();
    return added;
}

bool SongRenderer::WaitUntilDone(const RenderedSong& song,
                                 std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_until(lock, deadline, [&] {
        return m_closing || song.m_state == RenderedSong::State::Done ||
               song.m_state == RenderedSong::State::Failed;
    });
    return song.Complete();
}

std::shared_ptr<RenderedSong> SongRenderer::NextToRender() const
{
    std::shared_ptr<RenderedSong> next;
    for (const std::shared_ptr<RenderedSong>& song : m_songs) {
        if (song->m_state == RenderedSong::State::Waiting &&
            (!next || song->m_lastAsked > next->m_lastAsked))
            next = song;
    }
    return next;
}

std::size_t SongRenderer::MakeRoomFor(const RenderedSong& song, std::int64_t rate)
{
    // Packed music takes about 60 % of its frames' size; what is under way counts at 70 %.
    const auto sizeOf = [rate](const RenderedSong& s) {
        return s.Complete() ? s.m_audio.Bytes()
                            : BytesOf(FrameAt(s.m_song.lengthUs, rate)) / 10 * 7;
    };
    const std::size_t needed = sizeOf(song);
    if (needed > BudgetBytes) return 0;
    while (true) {
        // What the renderings made or under way hold; those waiting hold nothing yet.
        std::size_t used = 0;
        for (const std::shared_ptr<RenderedSong>& s : m_songs) {
            if (s.get() != &song && (s->m_state == RenderedSong::State::Done ||
                                     s->m_state == RenderedSong::State::Rendering))
                used += sizeOf(*s);
        }
        if (used + needed <= BudgetBytes) return BudgetBytes - used;
        // The rendering asked for longest ago that nothing plays goes; its memory is freed as
        // soon as nothing holds it.
        auto oldest = m_songs.end();
        for (auto it = m_songs.begin(); it != m_songs.end(); ++it) {
            if (it->get() == &song || (*it)->m_state != RenderedSong::State::Done ||
                it->use_count() > 1)
                continue;
            if (oldest == m_songs.end() || (*it)->m_lastAsked < (*oldest)->m_lastAsked) oldest = it;
        }
        if (oldest == m_songs.end()) return 0;
        m_songs.erase(oldest);
    }
}

void SongRenderer::Run()
{
    std::unique_ptr<Synthesizer> synth;
    {
        std::unique_lock lock(m_mutex);
        const Synthesizer::Recipe recipe = *m_recipe;
        lock.unlock();
        synth = Synthesizer::Load(recipe);
    }
    // Rendering is work for a quiet moment: every other thread of the machine goes first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), LowestPriority);
    pthread_setname_np(pthread_self(), "rotavex-render");
    std::int64_t synthFrames = 0;
    while (true) {
        std::shared_ptr<RenderedSong> song;
        std::size_t room = 0;
        {
            std::lock_guard lock(m_mutex);
            song = m_closing ? nullptr : NextToRender();
            if (!song) {
                m_running = false;
                m_changed.notify_all();
                break;
            }
            room = synth ? MakeRoomFor(*song, synth->Rate()) : 0;
            if (room == 0) {
                song->m_state = RenderedSong::State::Failed;
                m_changed.notify_all();
                continue;
            }
            song->m_state = RenderedSong::State::Rendering;
            m_underWay = song.get();
            m_stop = false;
        }
        const bool rendered = Render(*synth, synthFrames, *song, room);
        std::lock_guard lock(m_mutex);
        m_underWay = nullptr;
        if (rendered) {
            song->m_state = RenderedSong::State::Done;
            song->m_complete.store(true, std::memory_order_release);
        } else if (m_stop && !m_closing) {
            // Given way: forgotten, unless it was asked for again meanwhile.
            song->m_audio = {};
            if (song.use_count() > 2)
                song->m_state = RenderedSong::State::Waiting;
            else
                std::erase(m_songs, song);
        } else {
            song->m_audio = {};
            song->m_state = RenderedSong::State::Failed;
        }
        m_changed.notify_all();
    }
    // Nothing left: the thread ends, and the memory of its synthesiser goes back to the system
    // rather than waiting in this thread's heap for a thread that will never use it.
    synth.reset();
    malloc_trim(0);
}

bool SongRenderer::Render(Synthesizer& synth, std::int64_t& synthFrames, RenderedSong& song,
                          std::size_t room)
{
    fluid_synth_t* s = synth.Get();
    const std::int64_t rate = synth.Rate();
    // Rendered a block at a time, then packed.
    std::vector<std::int16_t> block(static_cast<std::size_t>(PackedAudio::BlockFrames) * Channels);
    std::int64_t inBlock = 0;
    const auto write = [&](std::int64_t frames) {
        while (frames > 0) {
            const std::int64_t step = std::min(frames, PackedAudio::BlockFrames - inBlock);
            std::int16_t* at = block.data() + inBlock * Channels;
            fluid_synth_write_s16(s, static_cast<int>(step), at, 0, Channels, at, 1, Channels);
            synthFrames += step;
            inBlock += step;
            frames -= step;
            if (inBlock == PackedAudio::BlockFrames) {
                song.m_audio.Append(block.data(), inBlock);
                inBlock = 0;
            }
        }
    };

    // As fresh as a new synthesiser, and at the start of one of its blocks, so that each
    // message takes effect at the same frame as in the live synthesiser lined up with it.
    fluid_synth_system_reset(s);
    const std::int64_t intoBlock = synthFrames % SynthBlockFrames;
    if (intoBlock != 0) {
        std::vector<std::int16_t> discarded(BytesOf(SynthBlockFrames) / sizeof(std::int16_t));
        fluid_synth_write_s16(s, static_cast<int>(SynthBlockFrames - intoBlock), discarded.data(),
                              0, Channels, discarded.data(), 1, Channels);
        synthFrames += SynthBlockFrames - intoBlock;
    }
    const MidiSong& midi = song.m_song;
    ResetChannels(s, midi.channelMask);

    song.m_songFrames = FrameAt(midi.lengthUs, rate);
    const std::int64_t maxRelease = MaxReleaseSeconds * rate;
    song.m_audio.Reserve(song.m_songFrames + maxRelease);
    // Steps from one message to the next, as the live synthesiser does.
    std::int64_t position = 0;
    std::size_t next = 0;
    while (true) {
        while (next < midi.events.size() && FrameAt(midi.events[next].timeUs, rate) <= position)
            SendEvent(s, midi.events[next++]);
        if (position >= song.m_songFrames) break;
        const std::int64_t stop =
            next < midi.events.size() ? FrameAt(midi.events[next].timeUs, rate) : song.m_songFrames;
        const std::int64_t step =
            std::min({stop, song.m_songFrames, position + ChunkFrames}) - position;
        write(step);
        position += step;
        // A song that packs worse than music does is given up before it outgrows its room.
        if (m_stop || song.m_audio.Bytes() > room) return false;
    }
    // The release, until the last voice has died away.
    std::int64_t released = 0;
    while (fluid_synth_get_active_voice_count(s) > 0) {
        if (released >= maxRelease || m_stop || song.m_audio.Bytes() > room) return false;
        write(SynthBlockFrames);
        released += SynthBlockFrames;
    }
    song.m_audio.Append(block.data(), inBlock);
    return true;
}

} // namespace rotavex
