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

// Four frames' positions sit in 32-bit lanes as 16.16 values from the window's
// start: byte 2 is the value's index in the window, byte 1 the weights'
// fraction. A byte shuffle of the lanes themselves builds the shuffle control
// of each frame's pair of values and spreads the fraction to the weights.
template <bool SixteenBit, bool Interpolate>
SHUFFLE_TARGET inline __m128i Controls(__m128i at)
{
    if constexpr (SixteenBit) {
        // Bytes 2i and 2i + 1 of value i, then of value i + 1 or zeros.
        const __m128i index = Interpolate ? _mm_setr_epi8(2, 2, 2, 2, 6, 6, 6, 6, 10, 10, 10, 10, 14, 14, 14, 14)
                                          : _mm_setr_epi8(2, 2, -128, -128, 6, 6, -128, -128, 10, 10, -128, -128,
                                                          14, 14, -128, -128);
        const __m128i spread = _mm_shuffle_epi8(at, index);
        const __m128i add = Interpolate ? _mm_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3)
                                        : _mm_setr_epi8(0, 1, -128, -128, 0, 1, -128, -128, 0, 1, -128, -128,
                                                        0, 1, -128, -128);
        return _mm_add_epi8(_mm_add_epi8(spread, spread), add);
    } else {
        // A zero low byte and value i high (the value times 256), then the
        // same of value i + 1 or zeros.
        const __m128i index = _mm_setr_epi8(-128, 2, -128, Interpolate ? 2 : -128, -128, 6, -128, Interpolate ? 6 : -128,
                                            -128, 10, -128, Interpolate ? 10 : -128, -128, 14, -128,
                                            Interpolate ? 14 : -128);
        const __m128i add = Interpolate ? _mm_setr_epi8(-128, 0, -128, 1, -128, 0, -128, 1, -128, 0, -128, 1,
                                                        -128, 0, -128, 1)
                                        : _mm_set1_epi32(static_cast<int>(0x80800080u));
        return _mm_add_epi8(_mm_shuffle_epi8(at, index), add);
    }
}

// The weights ((255 - f) * 128, f * 128) of four frames: f into the high byte of
// both words, the first one inverted, both shifted down by one.
SHUFFLE_TARGET inline __m128i Weights(__m128i at)
{
    const __m128i fraction = _mm_shuffle_epi8(at, _mm_setr_epi8(-128, 1, -128, 1, -128, 5, -128, 5, -128, 9, -128, 9,
                                                                -128, 13, -128, 13));
    return _mm_srli_epi16(_mm_xor_si128(fraction, _mm_set1_epi32(0xFF00)), 1);
}

// The values of eight frames: `window` holds the 16 bytes from the window's
// start, `first` and `last` the 16.16 positions of frames 0..3 and 4..7 from
// there.
template <bool SixteenBit, bool Interpolate>
SHUFFLE_TARGET inline __m128i EightValues(__m128i window, __m128i first, __m128i last)
{
    const __m128i low = _mm_shuffle_epi8(window, Controls<SixteenBit, Interpolate>(first));
    const __m128i high = _mm_shuffle_epi8(window, Controls<SixteenBit, Interpolate>(last));
    // Without interpolation the weights are (32767, 0).
    const __m128i lowWeights = Interpolate ? Weights(first) : _mm_set1_epi32(32767);
    const __m128i highWeights = Interpolate ? Weights(last) : _mm_set1_epi32(32767);
    return PackedValues(_mm_madd_epi16(low, lowWeights), _mm_madd_epi16(high, highWeights));
}

// True when `group` frames from a window starting at the first one's value
// find all their values in it (positions in 16.16).
constexpr bool GroupFits(uint32_t group, uint32_t window, uint32_t step, bool interpolate)
{
    return 0xFFFFu + uint64_t{group - 1} * step + (interpolate ? 0x10000u : 0) < 0x10000ull * window;
}

// Groups of GROUP frames, each from one load of WINDOW values.
template <bool SixteenBit, bool Interpolate, uint32_t GROUP, bool Store>
SHUFFLE_TARGET uint8_t* GroupWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames, uint64_t last)
{
    constexpr uint32_t WINDOW = SixteenBit ? 8 : 16;
    const uint32_t step = piece.step;
    const uint64_t lastWindow = last + 1 - WINDOW;
    const __m128i gains = PackedGains(piece);
    // Frames k * step from the group's first, for k = 0 .. GROUP - 1.
    __m128i offsets[GROUP / 4];
    for (uint32_t quarter = 0; quarter < GROUP / 4; ++quarter) {
        const auto k = static_cast<int>(4 * quarter * step);
        const auto s = static_cast<int>(step);
        offsets[quarter] = _mm_setr_epi32(k, k + s, k + 2 * s, k + 3 * s);
    }
    const auto* data = static_cast<const uint8_t*>(piece.data);
    auto* out = reinterpret_cast<int16_t*>(accumulators);
    uint64_t at = (static_cast<uint64_t>(piece.position) << 16) | piece.fraction;
    for (uint32_t done = 0; done < frames; done += GROUP) {
        // Near the end the window stops at the last value and the frames sit
        // further into it.
        const uint64_t from = std::min(at >> 16, lastWindow);
        const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from * (SixteenBit ? 2 : 1)));
        const __m128i base = _mm_set1_epi32(static_cast<int>(at - (from << 16)));
        __m128i values[2];
        values[0] = EightValues<SixteenBit, Interpolate>(window, _mm_add_epi32(base, offsets[0]),
                                                         _mm_add_epi32(base, offsets[1]));
        if constexpr (GROUP == 16)
            values[1] = EightValues<SixteenBit, Interpolate>(window, _mm_add_epi32(base, offsets[2]),
                                                             _mm_add_epi32(base, offsets[3]));
        const uint32_t n = std::min(frames - done, GROUP);
        if (n == GROUP) {
            for (uint32_t i = 0; i < GROUP / 8; ++i)
                AddEightFrames<Store>(out + 16 * i, values[i], gains);
        } else {
            // The last few frames: the lanes past the piece are left out.
            int16_t part[2 * GROUP] = {};
            if (!Store)
                std::memcpy(part, out, n * 4);
            for (uint32_t i = 0; i < GROUP / 8; ++i)
                AddEightFrames<false>(part + 16 * i, values[i], gains);
            std::memcpy(out, part, n * 4);
        }
        out += 2 * n;
        at += GROUP * step;
    }
    return reinterpret_cast<uint8_t*>(out);
}

template <bool SixteenBit, bool Interpolate, bool Store>
SHUFFLE_TARGET uint8_t* ShuffleWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    constexpr uint32_t WINDOW = SixteenBit ? 8 : 16;  // values in one load
    const uint32_t step = piece.step;
    if (frames == 0 || !GroupFits(8, WINDOW, step, Interpolate))
        return PackedGatherWalk(piece, accumulators, frames);
    // The last value the gather walk would read for these frames: the window
    // never reaches past it, nor before the data.
    const uint64_t start = (static_cast<uint64_t>(piece.position) << 16) | piece.fraction;
    const uint64_t last = ((start + static_cast<uint64_t>(frames - 1) * step) >> 16) + Interpolate;
    if (last + 1 < WINDOW)
        return PackedGatherWalk(piece, accumulators, frames);
    if (GroupFits(16, WINDOW, step, Interpolate))
        return GroupWalk<SixteenBit, Interpolate, 16, Store>(piece, accumulators, frames, last);
    return GroupWalk<SixteenBit, Interpolate, 8, Store>(piece, accumulators, frames, last);
}

#undef SHUFFLE_TARGET

}  // namespace

namespace {

template <bool Store>
uint8_t* ShuffleForData(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    if (piece.sixteenBit)
        return piece.interpolate ? ShuffleWalk<true, true, Store>(piece, accumulators, frames)
                                 : ShuffleWalk<true, false, Store>(piece, accumulators, frames);
    return piece.interpolate ? ShuffleWalk<false, true, Store>(piece, accumulators, frames)
                             : ShuffleWalk<false, false, Store>(piece, accumulators, frames);
}

}  // namespace

uint8_t* PackedShuffleWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    return piece.write == MIX_WRITE_STORE ? ShuffleForData<true>(piece, accumulators, frames)
                                          : ShuffleForData<false>(piece, accumulators, frames);
}

}  // namespace tessel
