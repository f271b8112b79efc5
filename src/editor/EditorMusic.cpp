// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorMusic.h"

#include "game/SoundOperations.h"
#include "platform/AudioOutput.h"
#include "platform/SequencerDevice.h"
#include "platform/WavEffectPlayer.h"

#include <filesystem>

namespace rotavex {

// In the order the game makes them: the output outlives the devices that use it.
struct EditorMusic::Devices {
    explicit Devices(const std::string& programDir)
        : Music(Output), Effects(Output), Sound(Music, Effects, programDir)
    {}
    AudioOutput Output;
    SequencerDevice Music;
    WavEffectPlayer Effects;
    SoundOperations Sound;
};

EditorMusic::EditorMusic(std::string programDir) : m_programDir(std::move(programDir)) {}

EditorMusic::~EditorMusic()
{
    if (m_devices) m_devices->Sound.CloseMusic();
}

void EditorMusic::Play(std::int32_t bgmNumber)
{
    if (!m_devices) m_devices = std::make_unique<Devices>(m_programDir);
    // The device opens music files relative to the current directory, as in the game. The
    // editor's own stays where it was started: its dialogs open there when no set is open.
    std::error_code ignored;
    const std::filesystem::path started = std::filesystem::current_path(ignored);
    std::filesystem::current_path(m_programDir, ignored);
    m_devices->Sound.SwitchMusic(StageMusicFile(bgmNumber));
    std::filesystem::current_path(started, ignored);
    m_devices->Sound.PlayMusicFromStart();
    m_playing = true;
}

void EditorMusic::Stop()
{
    if (m_devices) m_devices->Sound.StopMusic();
    m_playing = false;
}

} // namespace rotavex
