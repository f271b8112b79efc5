// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/QuietPorts.h"

#include "game/Game.h"

namespace rotavex {

// Answers every music command with 0 and an empty reply, and bundles the do-nothing ports for a
// game.
std::uint32_t SilentMusic::SendString(std::string_view, char* reply, std::uint32_t replyLength)
{
    if (reply && replyLength > 0) reply[0] = '\0';
    return 0;
}

GamePorts QuietPorts::With(ProfileFiles& profiles)
{
    // Holds references to these members and to profiles, so both must outlive the game.
    return {Messages, Events, Cursor, Dialog, Clock, Music, Effects, profiles, Directory};
}

} // namespace rotavex
