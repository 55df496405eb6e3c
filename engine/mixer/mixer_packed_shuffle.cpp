// The packed family's walk for processors with SSSE3. While the step is small
// enough (for 8-bit data up to about two values a frame), eight frames, or
// sixteen at up to one value a frame, read at most 16 bytes of the data, so one
// load holds all their values and a byte shuffle puts each where the
// multiply-add wants it: the 8-bit value in the high byte of its word, the
// 16-bit value whole. The arithmetic after that is the gather walk's.
#include <tmmintrin.h>

#include <algorithm>
#include <cstring>

#include "mixer/mixer_packed.h"

namespace tessel {

namespace {

#define SHUFFLE_TARGET __attribute__((target("ssse3")))

// The shuffle controls of eight frames' first and second values, from the
// frames' 8.8 positions within the window; 0x80 makes a zero byte.
template <bool SixteenBit, bool Interpolate>
SHUFFLE_TARGET inline void Controls(__m128i at, __m128i& first, __m128i& second)
{
    if constexpr (SixteenBit) {
        // Bytes 2i and 2i + 1 of value i.
        first = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(at, 8), _mm_set1_epi16(0x0202)), _mm_set1_epi16(0x0100));
        second = Interpolate ? _mm_add_epi16(first, _mm_set1_epi16(0x0202)) : _mm_set1_epi16(-0x7F80);
    } else {
        // A zero low byte, byte i high: the value times 256.
        first = _mm_or_si128(_mm_and_si128(at, _mm_set1_epi16(-0x100)), _mm_set1_epi16(0x80));
        second = Interpolate ? _mm_add_epi16(first, _mm_set1_epi16(0x0100)) : _mm_set1_epi16(-0x7F80);
    }
}

// The values of eight frames: `window` holds the 16 bytes from the window's
// start, `at` each frame's 8.8 position from there.
template <bool SixteenBit, bool Interpolate>
SHUFFLE_TARGET inline __m128i EightValues(__m128i window, __m128i at)
{
    __m128i first, second;
    Controls<SixteenBit, Interpolate>(at, first, second);
    const __m128i low = _mm_shuffle_epi8(window, _mm_unpacklo_epi16(first, second));
    const __m128i high = _mm_shuffle_epi8(window, _mm_unpackhi_epi16(first, second));
    // The weights ((255 - f) * 128, f * 128) or (32767, 0).
    __m128i lowWeights = _mm_set1_epi32(32767);
    __m128i highWeights = lowWeights;
    if constexpr (Interpolate) {
        const __m128i next = _mm_slli_epi16(_mm_and_si128(at, _mm_set1_epi16(0xFF)), 7);
        const __m128i current = _mm_sub_epi16(_mm_set1_epi16(255 << 7), next);
        lowWeights = _mm_unpacklo_epi16(current, next);
        highWeights = _mm_unpackhi_epi16(current, next);
    }
    return PackedValues(_mm_madd_epi16(low, lowWeights), _mm_madd_epi16(high, highWeights));
}

// True when `group` frames from a window starting at the first one's value
// find all their values in it.
constexpr bool GroupFits(uint32_t group, uint32_t window, uint32_t step, bool interpolate)
{
    return 255 + (group - 1) * step + (interpolate ? 256 : 0) < 256 * window;
}

// Groups of GROUP frames, each from one load of WINDOW values.
template <bool SixteenBit, bool Interpolate, uint32_t GROUP>
SHUFFLE_TARGET uint8_t* GroupWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames, uint64_t last)
{
    constexpr uint32_t WINDOW = SixteenBit ? 8 : 16;
    const uint32_t step = piece.step;
    const uint64_t lastWindow = last + 1 - WINDOW;
    const __m128i gains = PackedGains(piece);
    const auto s = static_cast<int16_t>(step);
    const __m128i offsets = _mm_setr_epi16(0, s, static_cast<int16_t>(2 * s), static_cast<int16_t>(3 * s),
                                           static_cast<int16_t>(4 * s), static_cast<int16_t>(5 * s),
                                           static_cast<int16_t>(6 * s), static_cast<int16_t>(7 * s));
    const __m128i eightSteps = _mm_set1_epi16(static_cast<int16_t>(8 * s));
    const auto* data = static_cast<const uint8_t*>(piece.data);
    auto* out = reinterpret_cast<int16_t*>(accumulators);
    uint64_t at = (static_cast<uint64_t>(piece.position) << 8) | piece.fraction;
    for (uint32_t done = 0; done < frames; done += GROUP) {
        // Near the end the window stops at the last value and the frames sit
        // further into it.
        const uint64_t from = std::min(at >> 8, lastWindow);
        const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from * (SixteenBit ? 2 : 1)));
        const __m128i positions = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(at - (from << 8))), offsets);
        __m128i values[2];
        values[0] = EightValues<SixteenBit, Interpolate>(window, positions);
        if constexpr (GROUP == 16)
            values[1] = EightValues<SixteenBit, Interpolate>(window, _mm_add_epi16(positions, eightSteps));
        const uint32_t n = std::min(frames - done, GROUP);
        if (n == GROUP) {
            for (uint32_t i = 0; i < GROUP / 8; ++i)
                AddEightFrames(out + 16 * i, values[i], gains);
        } else {
            // The last few frames: the lanes past the piece are left out.
            int16_t part[2 * GROUP] = {};
            std::memcpy(part, out, n * 4);
            for (uint32_t i = 0; i < GROUP / 8; ++i)
                AddEightFrames(part + 16 * i, values[i], gains);
            std::memcpy(out, part, n * 4);
        }
        out += 2 * n;
        at += GROUP * step;
    }
    return reinterpret_cast<uint8_t*>(out);
}

template <bool SixteenBit, bool Interpolate>
SHUFFLE_TARGET uint8_t* ShuffleWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    constexpr uint32_t WINDOW = SixteenBit ? 8 : 16;  // values in one load
    const uint32_t step = piece.step;
    if (frames == 0 || !GroupFits(8, WINDOW, step, Interpolate))
        return PackedGatherWalk(piece, accumulators, frames);
    // The last value the gather walk would read for these frames: the window
    // never reaches past it, nor before the data.
    const uint64_t start = (static_cast<uint64_t>(piece.position) << 8) | piece.fraction;
    const uint64_t last = ((start + static_cast<uint64_t>(frames - 1) * step) >> 8) + Interpolate;
    if (last + 1 < WINDOW)
        return PackedGatherWalk(piece, accumulators, frames);
    if (GroupFits(16, WINDOW, step, Interpolate))
        return GroupWalk<SixteenBit, Interpolate, 16>(piece, accumulators, frames, last);
    return GroupWalk<SixteenBit, Interpolate, 8>(piece, accumulators, frames, last);
}

#undef SHUFFLE_TARGET

}  // namespace

uint8_t* PackedShuffleWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    if (piece.sixteenBit)
        return piece.interpolate ? ShuffleWalk<true, true>(piece, accumulators, frames)
                                 : ShuffleWalk<true, false>(piece, accumulators, frames);
    return piece.interpolate ? ShuffleWalk<false, true>(piece, accumulators, frames)
                             : ShuffleWalk<false, false>(piece, accumulators, frames);
}

}  // namespace tessel
