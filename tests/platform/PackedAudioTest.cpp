// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PackedAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace rotavex {
namespace {

constexpr std::int64_t Block = PackedAudio::BlockFrames;

// Interleaved stereo frames: tones at music's level with a little noise, or full-scale noise,
// the worst case for the prediction.
std::vector<std::int16_t> Frames(std::int64_t count, bool noise)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> full(-32768, 32767);
    std::uniform_int_distribution<int> small(-40, 40);
    std::vector<std::int16_t> frames;
    for (std::int64_t i = 0; i < count; ++i) {
        const double t = double(i) / 44100.0;
        for (int c = 0; c < 2; ++c) {
            const double tone = 3000 * std::sin(2 * std::numbers::pi * (220 + 110 * c) * t) +
                                1500 * std::sin(2 * std::numbers::pi * 1760 * t);
            frames.push_back(static_cast<std::int16_t>(noise ? full(random)
                                                             : std::lround(tone) + small(random)));
        }
    }
    return frames;
}

PackedAudio Pack(const std::vector<std::int16_t>& frames)
{
    PackedAudio packed;
    const auto count = static_cast<std::int64_t>(frames.size() / 2);
    packed.Reserve(count);
    for (std::int64_t first = 0; first < count; first += Block)
        packed.Append(frames.data() + 2 * first, std::min(Block, count - first));
    return packed;
}

// Whatever the signal and wherever a read starts and ends, it gives back the very samples.
TEST(PackedAudioTest, GivesBackEverySampleFromAnyFrameOn)
{
    const struct {
        const char* what;
        std::int64_t frames;
        bool noise;
    } cases[] = {
        {"tones, a short last block", 5 * Block + 300, false},
        {"full-scale noise", 3 * Block, true},
        {"one frame in the last block", 2 * Block + 1, false},
        {"two frames in the last block", Block + 2, true},
        {"a single frame", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::int16_t> frames = Frames(c.frames, c.noise);
        const PackedAudio packed = Pack(frames);
        ASSERT_EQ(packed.Frames(), c.frames);
        std::vector<std::int16_t> all(frames.size());
        packed.Read(0, c.frames, all.data());
        EXPECT_EQ(all, frames);
        // Reads that start and end inside blocks and cross their borders.
        for (const std::int64_t first : {std::int64_t{0}, Block - 1, Block + 17, c.frames - 1}) {
            if (first < 0 || first >= c.frames) continue;
            const std::int64_t count = std::min<std::int64_t>(Block + 5, c.frames - first);
            std::vector<std::int16_t> part(static_cast<std::size_t>(2 * count));
            packed.Read(first, count, part.data());
            EXPECT_TRUE(std::equal(part.begin(), part.end(), frames.begin() + 2 * first))
                << "from frame " << first;
        }
    }
}

// Music-like sound packs to well under its size; noise, which cannot be predicted, costs at most
// a few bits more than it takes as it is.
TEST(PackedAudioTest, TakesLittleMoreThanHalfForMusicAndBoundedRoomForNoise)
{
    const std::int64_t count = 40 * Block;
    const auto bytes = [](std::int64_t frames) { return double(frames) * 4; };
    EXPECT_LT(double(Pack(Frames(count, false)).Bytes()), 0.6 * bytes(count));
    EXPECT_LT(double(Pack(Frames(count, true)).Bytes()), 1.3 * bytes(count));
}

} // namespace
} // namespace rotavex
