// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/SoundOperations.h"

#include "ports/Devices.h"
#include "support/Convert.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <strings.h>

namespace rotavex {

namespace {
// Every command names the one sequencer device by this alias.
constexpr const char* Alias = "midifile";
// The mode query of every live frame, spelled out once so that a frame builds no text for it.
constexpr std::string_view StatusQuery = "status midifile mode";
} // namespace

std::string StageMusicFile(std::int32_t bgmNumber)
{
    return "Bgm" + LongToText(bgmNumber) + ".mid";
}

SoundOperations::SoundOperations(MusicDevice& device, EffectPlayer& effects,
                                 const std::string& appDir)
    : m_device(device), m_effects(effects), m_appDir(appDir)
{}

void SoundOperations::Send(const std::string& command)
{
    m_device.SendString(command, nullptr, 0);
}

void SoundOperations::OpenMusic(const std::string& file)
{
    Send("open " + file + " type sequencer alias " + Alias);
}

void SoundOperations::StopMusic()
{
    Send(std::string("stop ") + Alias + " ");
}

void SoundOperations::CloseMusic()
{
    Send(std::string("close ") + Alias);
}

void SoundOperations::PlayMusicFromStart()
{
    Send(std::string("play ") + Alias + " from 0");
}

void SoundOperations::ResumeMusic()
{
    Send(std::string("play ") + Alias);
}

void SoundOperations::SwitchMusic(const std::string& file)
{
    StopMusic();
    CloseMusic();
    OpenMusic(file);
}

void SoundOperations::PlayJingle(const std::string& file)
{
    SwitchMusic(file);
    PlayMusicFromStart();
}

void SoundOperations::KeepMusicLooping()
{
    // A reply buffer of 16 bytes, 15 offered to the device; what it does not write stays blank.
    char reply[16];
    std::fill(std::begin(reply), std::end(reply), ' ');
    m_device.SendString(StatusQuery, reply, 15);
    if (strncasecmp(reply, "STOPPED", 7) == 0) PlayMusicFromStart();
}

void SoundOperations::PlayEffect(const std::string& name)
{
    m_effects.PlaySound(m_appDir + name, SndAsync);
}

} // namespace rotavex
