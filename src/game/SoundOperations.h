// SPDX-License-Identifier: GPL-3.0-or-later
// The game's music and effect calls, as the exact command texts the music device takes.
#pragma once

#include <cstdint>
#include <string>

namespace rotavex {

class MusicDevice;
class EffectPlayer;

// The stage music file for a "BGM" number: "Bgm" + the number in decimal + ".mid".
std::string StageMusicFile(std::int32_t bgmNumber);

// None of the operations reports a failure: a missing file leaves the game silent.
class SoundOperations {
public:
    // appDir is read at each effect, so it may be set after construction.
    SoundOperations(MusicDevice& device, EffectPlayer& effects, const std::string& appDir);

    // Opens file (relative to the current directory) under the alias "midifile".
    void OpenMusic(const std::string& file);
    void StopMusic();
    void CloseMusic();
    void PlayMusicFromStart();
    // Plays on from where the music stopped.
    void ResumeMusic();
    // Replaces the open music by file, without playing it.
    void SwitchMusic(const std::string& file);
    // Replaces the open music by file and plays it once from the start.
    void PlayJingle(const std::string& file);
    // Restarts the music from its start once the device reports that it has stopped.
    void KeepMusicLooping();
    // Plays the effect file name from the program directory without waiting.
    void PlayEffect(const std::string& name);

private:
    void Send(const std::string& command);

    MusicDevice& m_device;
    EffectPlayer& m_effects;
    const std::string& m_appDir;
};

} // namespace rotavex
