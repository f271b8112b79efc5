// SPDX-License-Identifier: GPL-3.0-or-later
// Games on fakes that are recorded or replay a run, with the frames they ran, on a small stage
// set of three stages.
#pragma once

#include "fakes/Fakes.h"
#include "game/Plan.h"
#include "runs/RunRecorder.h"
#include "runs/RunStore.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace rotavex::testing {

// Stages 1 and 2 (10-pixel cells, the same map): the start cell at row 14, column 16 (pivot
// (269, 145)), an arm of 40, items at rows 10 and 13 on the arm's circle, and goal cells all
// around, 70 to 90 pixels from the pivot: the arm turning in place never reaches them, any
// steering soon does. Time 300. Stage 3 (5-pixel cells): the start cell at row 29, column 33
// (pivot (271, 147)), an arm of 30, items on its circle, nothing else; time 200.
std::string WriteRunsSet(const TempDir& dir);

// The whole file at path, or the empty text.
std::string ReadFileAt(const std::string& path);

// What the game shows after a frame.
struct FrameShot {
    FrameResult Result = FrameResult::Alive;
    std::int32_t PivotX = 0, PivotY = 0, TipX = 0, TipY = 0;
    float Angle = 0;
    std::int32_t Radius = 0, SlowFrames = 0, Items = 0;
    std::string Time, Score;
    friend bool operator==(const FrameShot&, const FrameShot&) = default;
};
// For the test's messages.
void PrintTo(const FrameShot& shot, std::ostream* out);

// Something the player does between frames: after frame AfterFrame (counting every frame of the
// game, the death animation's too); at 0 after Start before the first frame; at -1 before Start.
struct Step {
    int AfterFrame = 0;
    std::function<void(Game&, FakeCursor&)> Act;
};

// A game on fakes whose frames are shot, with the recorder attached and its store in Dir.
struct RunsSession : GameFixture {
    RunsSession();

    // Plays the loaded stage from Start to the end of the game with the player's steps; a pause
    // among them is resumed as soon as the loop has ended, and the game goes on.
    void Play(const std::vector<Step>& steps);
    // Replays run as the window's Watch command does: its input mode, difficulty and frame rate,
    // its stage loaded again, then the loop to the end.
    void Replay(const Plan& run);

    RunStore Store;
    RunRecorder Recorder;
    std::vector<FrameShot> Shots; // of the last game played or replayed

private:
    void RunToTheEnd();
    std::vector<Step> m_steps;
};

} // namespace rotavex::testing
