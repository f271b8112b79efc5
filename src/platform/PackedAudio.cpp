// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PackedAudio.h"

#include <algorithm>
#include <array>
#include <bit>

namespace rotavex {

namespace {

// Packs interleaved 16-bit stereo into a bit stream and unpacks it without loss. Append turns each
// channel of a block into prediction errors, chooses a Rice parameter for them and writes both
// through BitWriter; DecodeBlock reads the same fields in the same order through BitReader and
// rebuilds the samples. Blocks share one word vector, and their recorded start bits let Read begin
// at any block without decoding those before it. Any change to the order or width of a field must
// be made on both sides.
constexpr int Channels = 2;
// Five bits hold 0 to 31, enough for MaxParameter.
constexpr int ParameterBits = 5;
constexpr int MaxParameter = 16;
// A quotient this large is written as a 32-bit escape instead: noise never costs more than
// 65 bits a sample.
constexpr int EscapeQuotient = 32;
constexpr int EscapeBits = 32;

// Folds the sign into the lowest bit so that small errors of either sign become small numbers: 0,
// -1, 1, -2 become 0, 1, 2, 3. The arithmetic shift gives all ones for a negative value, which
// flips the doubled bits.
std::uint32_t ZigZag(std::int32_t value)
{
    return (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
}

// Undoes ZigZag: 3 gives 1 ^ -1 = -2.
std::int32_t UnZigZag(std::uint32_t value)
{
    return static_cast<std::int32_t>(value >> 1) ^ -static_cast<std::int32_t>(value & 1);
}

// The prediction errors of one channel of a block, from its third sample on.
std::array<std::uint32_t, PackedAudio::BlockFrames> Errors(const std::int16_t* frames,
                                                           std::int64_t count, int channel)
{
    std::array<std::uint32_t, PackedAudio::BlockFrames> errors{};
    for (std::int64_t i = 2; i < count; ++i) {
        const std::int32_t a = frames[(i - 1) * Channels + channel];
        const std::int32_t b = frames[(i - 2) * Channels + channel];
        // With 90 and then 100 before it, a sample of 107 is predicted as 110; its error -3 is
        // stored as 5. The entries for the first two samples stay 0 and are not written.
        errors[static_cast<std::size_t>(i)] = ZigZag(frames[i * Channels + channel] - (2 * a - b));
    }
    return errors;
}

// The Rice parameter that packs the errors in the fewest bits: the best one lies next to the
// bit length of their mean.
int BestParameter(const std::array<std::uint32_t, PackedAudio::BlockFrames>& errors,
                  std::int64_t count)
{
    std::uint64_t sum = 0;
    for (std::int64_t i = 2; i < count; ++i)
        sum += errors[static_cast<std::size_t>(i)];
    const std::uint64_t mean = count > 2 ? sum / static_cast<std::uint64_t>(count - 2) : 0;
    // A mean of 100 is 7 bits long, so the guess is 6 and the loop tries 5, 6 and 7. A mean of 0
    // gives -1, which the clamp raises to 0.
    const int guess = std::clamp(static_cast<int>(std::bit_width(mean)) - 1, 0, MaxParameter);
    int best = 0;
    std::uint64_t bestBits = UINT64_MAX;
    for (int k = std::max(guess - 1, 0); k <= std::min(guess + 1, MaxParameter); ++k) {
        std::uint64_t bits = 0;
        for (std::int64_t i = 2; i < count; ++i) {
            const std::uint32_t q = errors[static_cast<std::size_t>(i)] >> k;
            // Must match what Append writes: q zeros, a one and k low bits, or the fixed escape.
            // For k = 6 an error of 100 has q = 1 and costs 8 bits.
            bits += q < EscapeQuotient ? q + 1 + static_cast<std::uint64_t>(k)
                                       : EscapeQuotient + 1 + EscapeBits;
        }
        if (bits < bestBits) {
            bestBits = bits;
            best = k;
        }
    }
    return best;
}

// Appends bit fields to the word vector, filling each word from its top bit down. It holds
// references to the vector and the bit count, so both move on with each Put and must outlive the
// writer.
class BitWriter {
public:
    BitWriter(std::vector<std::uint64_t>& words, std::uint64_t& bits) : m_words(words), m_bits(bits)
    {}
    // The low count bits of value, count at most 57.
    void Put(std::uint64_t value, int count)
    {
        // Happens for the remainder when k is 0; without this return the shift below could be by
        // 64, which is undefined.
        if (count == 0) return;
        const auto offset = static_cast<int>(m_bits & 63);
        const std::size_t word = m_bits >> 6;
        // One zero word beyond the last bit, so that a reader may always look 64 bits ahead.
        while (m_words.size() < word + 3)
            m_words.push_back(0);
        // Drops the higher bits, so Append can pass a whole error and have only its low k bits
        // stored.
        value &= (count == 64 ? ~0ull : (1ull << count) - 1);
        const int free = 64 - offset;
        if (count <= free) {
            m_words[word] |= value << (free - count);
        } else {
            // The field straddles two words. At offset 60 a 10-bit field has 4 bits free: its top
            // 4 go here and the other 6 to the top of the next word.
            m_words[word] |= value >> (count - free);
            m_words[word + 1] |= value << (64 - (count - free));
        }
        m_bits += static_cast<std::uint64_t>(count);
    }

private:
    std::vector<std::uint64_t>& m_words;
    std::uint64_t& m_bits;
};

// Reads with a window of the next bits in a register, looked up in the words only when fewer than
// a sample's worth are left in it.
class BitReader {
public:
    BitReader(const std::vector<std::uint64_t>& words, std::uint64_t at) : m_words(words), m_at(at)
    {
        Fill();
    }
    std::uint64_t Take(int count)
    {
        // A shift by 64 would be undefined, and k = 0 does ask for no bits.
        if (count == 0) return 0;
        Need(count);
        const std::uint64_t value = m_window >> (64 - count);
        Used(count);
        return value;
    }
    std::uint32_t TakeError(int k)
    {
        // An escape prefix is 32 zeros and a one, so 33 valid bits are enough to tell the two
        // forms apart. Shifted-out places are filled with zeros, which without this could be
        // counted as part of the quotient.
        Need(EscapeQuotient + 1);
        const int quotient = std::countl_zero(m_window);
        if (quotient >= EscapeQuotient) {
            Used(EscapeQuotient + 1);
            return static_cast<std::uint32_t>(Take(EscapeBits));
        }
        Used(quotient + 1);
        // For k = 2 the bits 0001 01 give quotient 3 and remainder 1, so 3 * 4 + 1 = 13.
        return (static_cast<std::uint32_t>(quotient) << k) | static_cast<std::uint32_t>(Take(k));
    }

private:
    void Need(int count)
    {
        if (m_left < count) Fill();
    }
    void Used(int count)
    {
        m_window = count == 64 ? 0 : m_window << count;
        m_left -= count;
        m_at += static_cast<std::uint64_t>(count);
    }
    // The 64 bits from m_at on; the words end in a spare zero word.
    void Fill()
    {
        const std::size_t word = m_at >> 6;
        const auto offset = static_cast<int>(m_at & 63);
        // Offset 0 is separate because the second shift would then be by 64.
        m_window = offset == 0 ? m_words[word]
                               : (m_words[word] << offset) | (m_words[word + 1] >> (64 - offset));
        m_left = 64;
    }

    const std::vector<std::uint64_t>& m_words;
    std::uint64_t m_at;
    std::uint64_t m_window = 0;
    int m_left = 0;
};

} // namespace

void PackedAudio::Reserve(std::int64_t frames)
{
    // 16 bits a sample, more than music takes packed.
    m_words.reserve(static_cast<std::size_t>(frames) * Channels / 4 + 3);
    m_blockStarts.reserve(static_cast<std::size_t>(frames / BlockFrames + 1));
}

void PackedAudio::Append(const std::int16_t* frames, std::int64_t count)
{
    // An empty append must not record a block start, since block numbers are worked out from frame
    // numbers.
    if (count <= 0) return;
    count = std::min(count, BlockFrames);
    m_blockStarts.push_back(m_bits);
    BitWriter out(m_words, m_bits);
    // The channels are stored one after the other, each with its own parameter, and not
    // interleaved as in the input.
    for (int c = 0; c < Channels; ++c) {
        const auto errors = Errors(frames, count, c);
        const int k = BestParameter(errors, count);
        out.Put(static_cast<std::uint64_t>(k), ParameterBits);
        for (std::int64_t i = 0; i < std::min<std::int64_t>(count, 2); ++i)
            out.Put(static_cast<std::uint16_t>(frames[i * Channels + c]), 16);
        for (std::int64_t i = 2; i < count; ++i) {
            const std::uint32_t e = errors[static_cast<std::size_t>(i)];
            const std::uint32_t q = e >> k;
            if (q < EscapeQuotient) {
                // A 1 written in q + 1 bits is q zeros and the one that ends them.
                out.Put(1, static_cast<int>(q) + 1);
                out.Put(e, k);
            } else {
                out.Put(1, EscapeQuotient + 1);
                out.Put(e, EscapeBits);
            }
        }
    }
    m_frames += count;
}

std::int64_t PackedAudio::DecodeBlock(std::size_t block, std::int16_t* out) const
{
    // Only the last block may be short, so its size follows from the total frame count and is not
    // stored.
    const std::int64_t count =
        std::min(BlockFrames, m_frames - static_cast<std::int64_t>(block) * BlockFrames);
    BitReader in(m_words, m_blockStarts[block]);
    for (int c = 0; c < Channels; ++c) {
        const auto k = static_cast<int>(in.Take(ParameterBits));
        std::int32_t b = static_cast<std::int16_t>(in.Take(16));
        out[c] = static_cast<std::int16_t>(b);
        // A one-frame block holds a single raw sample per channel; reading another would take bits
        // of the next field.
        if (count < 2) continue;
        std::int32_t a = static_cast<std::int16_t>(in.Take(16));
        out[Channels + c] = static_cast<std::int16_t>(a);
        for (std::int64_t i = 2; i < count; ++i) {
            const std::int32_t sample = 2 * a - b + UnZigZag(in.TakeError(k));
            out[i * Channels + c] = static_cast<std::int16_t>(sample);
            // Moves the history on: b is the sample two back, a the one just decoded.
            b = a;
            a = sample;
        }
    }
    return count;
}

void PackedAudio::Read(std::int64_t first, std::int64_t count, std::int16_t* out) const
{
    std::array<std::int16_t, BlockFrames * Channels> block; // each use decodes into it first
    while (count > 0) {
        const auto index = static_cast<std::size_t>(first / BlockFrames);
        const std::int64_t into = first % BlockFrames;
        const std::int64_t blockFrames =
            std::min(BlockFrames, m_frames - static_cast<std::int64_t>(index) * BlockFrames);
        // A short last block also counts as whole when all of its frames are wanted.
        if (into == 0 && count >= blockFrames) {
            // A whole block: straight into out.
            out += DecodeBlock(index, out) * Channels;
            first += blockFrames;
            count -= blockFrames;
            continue;
        }
        const std::int64_t decoded = DecodeBlock(index, block.data());
        // Reading 100 frames from frame 1000 takes 24 here, up to frame 1024, and the next round
        // takes the other 76 from block 1.
        const std::int64_t taken = std::min(count, decoded - into);
        if (taken <= 0) return; // past the end
        std::copy_n(block.data() + into * Channels, taken * Channels, out);
        out += taken * Channels;
        first += taken;
        count -= taken;
    }
}

} // namespace rotavex
