// SPDX-License-Identifier: GPL-3.0-or-later
// Listening to a stage's music in the editor, on the game's own music device. The device opens
// on the first tune played, so that an editor that plays none never opens the sound output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace rotavex {

class EditorMusic {
public:
    // programDir holds the music files, ending in "/".
    explicit EditorMusic(std::string programDir);
    ~EditorMusic();
    EditorMusic(const EditorMusic&) = delete;
    EditorMusic& operator=(const EditorMusic&) = delete;

    // Plays the music of that "BGM" number from its start, in place of any playing.
    void Play(std::int32_t bgmNumber);
    void Stop();
    bool Playing() const { return m_playing; }

private:
    struct Devices;
    std::string m_programDir;
    std::unique_ptr<Devices> m_devices;
    bool m_playing = false;
};

} // namespace rotavex
