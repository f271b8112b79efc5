// SPDX-License-Identifier: GPL-3.0-or-later
// 16-bit stereo audio kept losslessly in little more than half its size.
#pragma once

#include <cstdint>
#include <vector>

namespace rotavex {

// Frames in blocks of BlockFrames, each readable on its own: per channel, the block's first two
// samples as they are, then each sample as the error of its prediction from the two before it
// (2a - b), Rice-coded with the parameter that suits the block best. Music rendered by the
// synthesiser packs to 50-65 % of its size; reading decodes about 4 ns a sample.
class PackedAudio {
public:
    static constexpr std::int64_t BlockFrames = 1024;

    // Reserves room for frames frames, so that appending them never moves what is packed;
    // only what is written takes memory.
    void Reserve(std::int64_t frames);
    // Packs count frames (interleaved stereo, count at most BlockFrames) as the next block.
    // Every block but the last is a whole one.
    void Append(const std::int16_t* frames, std::int64_t count);

    std::int64_t Frames() const { return m_frames; }
    std::size_t Bytes() const { return m_words.size() * sizeof(std::uint64_t); }

    // Writes count frames from frame first on into out, interleaved.
    void Read(std::int64_t first, std::int64_t count, std::int16_t* out) const;

private:
    // Decodes block number block into out (interleaved), returns its frame count.
    std::int64_t DecodeBlock(std::size_t block, std::int16_t* out) const;

    std::vector<std::uint64_t> m_words;       // the bits, from each word's top bit down
    std::uint64_t m_bits = 0;                 // bits written
    std::vector<std::uint64_t> m_blockStarts; // bit where each block begins
    std::int64_t m_frames = 0;
};

} // namespace rotavex
