// SPDX-License-Identifier: GPL-3.0-or-later
// Songs rendered ahead into memory, so that music that plays again costs no synthesis.
#pragma once

#include "platform/MidiFile.h"
#include "platform/PackedAudio.h"
#include "platform/Synthesizer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rotavex {

// A song as the synthesiser plays it from its start: 16-bit stereo frames at the rate of the
// synthesiser that rendered it, first the song, then the release of its last notes after its end
// until the last voice has died away, packed (about 6 MB for a minute at 44.1 kHz). Read it only
// once Complete() is true; from then on it never changes.
class RenderedSong {
public:
    RenderedSong(std::string fileBytes, MidiSong song);

    bool Complete() const { return m_complete.load(std::memory_order_acquire); }
    // Once complete:
    std::int64_t SongFrames() const { return m_songFrames; }
    std::int64_t Frames() const { return m_audio.Frames(); }
    // Writes count frames from frame first on into out, interleaved stereo.
    void Read(std::int64_t first, std::int64_t count, std::int16_t* out) const
    {
        m_audio.Read(first, count, out);
    }

private:
    friend class SongRenderer;
    enum class State { Waiting, Rendering, Done, Failed };

    const std::string m_fileBytes; // the MIDI file it is rendered from
    const MidiSong m_song;
    std::int64_t m_songFrames = 0;
    PackedAudio m_audio;
    std::atomic<bool> m_complete{false};
    // Guarded by the renderer's mutex:
    State m_state = State::Waiting;
    std::uint64_t m_lastAsked = 0;
};

// Renders the songs asked for, the one asked for last first, on a thread of its own at the
// lowest priority, with a synthesiser of its own: rendering never competes with the game or
// with the live music. The thread and its synthesiser (about 10 MB with TimGM6mb: FluidSynth
// shares the samples between synthesisers of one file, not the instruments' tables) live only
// while there is something to render; the SoundFont loads before the thread lowers its
// priority, so that closing never waits for a load starved by a busy machine. Keeps the
// renderings of the songs asked for last within a memory budget; a song that does not fit, or
// whose notes never die away, is not rendered and plays live.
class SongRenderer {
public:
    // Within this the renderings kept take their memory: a stage tune of up to 90 s and the
    // jingles. With the window (58 MB) and the renderer's synthesiser the game stays within
    // 80 MiB.
    static constexpr std::size_t BudgetBytes = std::size_t{12} << 20;
    // A song whose notes still sound this long after its end is not rendered.
    static constexpr int MaxReleaseSeconds = 10;

    SongRenderer() = default;
    ~SongRenderer();
    SongRenderer(const SongRenderer&) = delete;
    SongRenderer& operator=(const SongRenderer&) = delete;

    // Renders with synthesisers loaded by recipe from now on; songs asked for before wait.
    void Start(Synthesizer::Recipe recipe);

    // The rendering of the MIDI file with these bytes, done, under way or waiting to be made;
    // null when it cannot be rendered.
    std::shared_ptr<const RenderedSong> Ask(std::string fileBytes, const MidiSong& song);

    // Waits until the song is rendered or cannot be, at most until deadline; true once rendered.
    bool WaitUntilDone(const RenderedSong& song, std::chrono::steady_clock::time_point deadline);

private:
    // With m_mutex held.
    void StartThreadIfNeeded();
    std::shared_ptr<RenderedSong> NextToRender() const;
    // The bytes the song may take, others forgotten to make room; 0 when it cannot have enough.
    std::size_t MakeRoomFor(const RenderedSong& song, std::int64_t rate);

    void Run();
    // On the renderer's thread, without the lock: false when given up.
    bool Render(Synthesizer& synth, std::int64_t& synthFrames, RenderedSong& song,
                std::size_t room);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<RenderedSong>> m_songs; // done, under way, waiting, or failed
    std::uint64_t m_asks = 0;
    std::optional<Synthesizer::Recipe> m_recipe;
    bool m_running = false; // the thread renders or is about to
    bool m_closing = false;
    std::atomic<bool> m_stop{false}; // the song under way is no longer wanted, or closing
    const RenderedSong* m_underWay = nullptr;
    std::thread m_thread;
};

} // namespace rotavex
