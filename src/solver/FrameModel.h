// SPDX-License-Identifier: GPL-3.0-or-later
// One live frame of the game worked out on a snapshot alone: the key handlers for a change of
// held keys, then the frame, with the time and the score as numbers instead of the panel's
// texts and the items as a set instead of map cells. The search runs millions of frames this
// way; the game's own frame stays the judge: a test holds the two equal on every key change
// from many states, and every plan found is replayed on the game before it is reported.
#pragma once

#include "game/FrameLoop.h"
#include "game/HeldKeys.h"
#include "game/PlayState.h"
#include "solver/FrameSnapshot.h"
#include "stages/StageSettings.h"

#include <array>
#include <cstdint>

namespace rotavex {

struct Game;

class FrameModel {
public:
    // The stage, its items and the rules of the game as Start left them (keyboard mode, no
    // pause); the items are those of `items`, which gives the sets their ids.
    FrameModel(const Game& game, StageItems& items);

    // The frame from s (alive) with `keys` held in it, the keys held in s released or pressed
    // first as ChangeHeldKeys does. Alive: next is the state after it; Goal: next.Score is the
    // score the goal counts (the one before the frame); Crashed: next is not set.
    FrameResult Step(const FrameSnapshot& s, HeldKeys keys, FrameSnapshot& next);

private:
    // ComputeTip, Repivot and ChangeArmLength as the game has them, with the cosine and sine of
    // the angle looked up: a search meets few angles, and a frame takes them up to five times.
    struct Turn {
        std::uint32_t AngleBits = 0;
        bool Known = false;
        double Cos = 0, Sin = 0;
    };
    const Turn& TurnOf(float angle);
    void ComputeTip();
    void Repivot();
    void ChangeArmLength(std::int32_t delta);
    void Press(HeldKeys key);
    void ApplyHeld(HeldKeys held);

    StageItems& m_items;
    PlayState m_play; // a working copy: the Play state of the frame being worked out
    StageSettings m_stage;
    StageGrid m_map; // as Start left it: every item still there
    bool m_hard;
    std::array<Turn, 512> m_turns{};
};

} // namespace rotavex
