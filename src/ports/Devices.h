// SPDX-License-Identifier: GPL-3.0-or-later
// The devices the game drives: the millisecond clock, the music device, the effect player, the
// profile (INI) files and the current directory. The game owns these interfaces; src/platform
// implements them on the real system, and tests and the solver stand in for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace rotavex {

// A tick count in milliseconds from an arbitrary start. It wraps after 2^32 ms (49.7 days), so
// ticks are only ever compared through TickBefore.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t Now() = 0;
    // Sleeps, handling nothing, until the tick begins, more precisely than a timer of the event
    // loop wakes: the fine end of a frame's wait. False, at once, for a clock that cannot.
    virtual bool SleepUntil(std::uint32_t tick)
    {
        (void)tick;
        return false;
    }
};

// True when tick a comes before tick b. Correct across the wrap as long as the two lie less
// than 2^31 ms (24.8 days) apart.
constexpr bool TickBefore(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::int32_t>(a - b) < 0;
}

// A device driven by command texts such as "open Bgm1.mid type sequencer alias midifile",
// "play midifile from 0", "stop midifile ", "status midifile mode" and "close midifile".
class MusicDevice {
public:
    virtual ~MusicDevice() = default;

    // Carries out one command and returns 0 on success, or a nonzero error code. A command that
    // answers (the mode query) writes its reply into reply, cut to replyLength - 1 bytes and
    // ended by a NUL; with replyLength 0 nothing is written and reply may be null.
    virtual std::uint32_t SendString(std::string_view command, char* reply,
                                     std::uint32_t replyLength) = 0;
};

// Flag of EffectPlayer::PlaySound: return at once and let the sound play in the background.
inline constexpr std::uint32_t SndAsync = 0x0001;

// The player for short WAV sound effects.
class EffectPlayer {
public:
    virtual ~EffectPlayer() = default;

    // Plays the WAV file at path. A new effect ends one that is still sounding; a file that
    // cannot be played sounds a short default sound instead. Returns false when nothing
    // could be played at all.
    virtual bool PlaySound(const std::string& path, std::uint32_t flags) = 0;
};

// The private-profile functions as the game reaches them (platform/PrivateProfile.h describes
// the format), so that a test can stand in for the disk.
class ProfileFiles {
public:
    virtual ~ProfileFiles() = default;
    virtual std::string Get(const std::string& fileName, std::string_view section,
                            std::string_view key, std::size_t bufferSize) = 0;
    virtual bool Write(const std::string& fileName, std::string_view section, std::string_view key,
                       std::string_view value, std::string* failureReason) = 0;
    virtual bool HasSection(const std::string& fileName, std::string_view section) = 0;
    // Runs update with the file to itself, for a read-compare-write such as a high score: no
    // other writer that goes through these functions, in this process or another, replaces the
    // file until update returns. update reads and writes through this same object.
    virtual void Exclusively(const std::string& fileName, const std::function<void()>& update) = 0;
};

// The directory relative names resolve in: the music device's files and where the open dialog
// starts. A game in a window changes the process's own; a game run beside other work (the
// editor's checks) keeps one of its own, so that no thread moves the others' relative paths.
class CurrentDirectory {
public:
    virtual ~CurrentDirectory() = default;
    virtual std::string Get() = 0;
    // Does nothing when there is no such directory.
    virtual void Change(const std::string& directory) = 0;
};

} // namespace rotavex
