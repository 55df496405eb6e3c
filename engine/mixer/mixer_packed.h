// What the packed family's two ways of walking a piece share: the gains and
// the last steps of the arithmetic, so that both give the same bits.
#pragma once

#include <emmintrin.h>

#include "mixer/mixer.h"

namespace tessel {

// A channel gain: the piece's, the top one saturating to 32767.
inline int16_t LeftGain(const MixPiece& piece) { return Saturate16(piece.left); }
// The right one is negated for surround.
inline int16_t RightGain(const MixPiece& piece)
{
    return Saturate16(piece.surround ? -static_cast<int>(piece.right) : piece.right);
}

// The two gains interleaved for four frames.
inline __m128i PackedGains(const MixPiece& piece)
{
    const int16_t left = LeftGain(piece);
    const int16_t right = RightGain(piece);
    return _mm_set_epi16(right, left, right, left, right, left, right, left);
}

// The interpolated values of eight frames from their multiply-add sums: each
// shifted down by 15 and saturated to 16 bits.
inline __m128i PackedValues(__m128i firstFourSums, __m128i lastFourSums)
{
    return _mm_packs_epi32(_mm_srai_epi32(firstFourSums, 15), _mm_srai_epi32(lastFourSums, 15));
}

// What a walk adds its frames to: the accumulators, or silence when it stores.
template <bool Store>
inline __m128i Prior(const __m128i* at)
{
    return Store ? _mm_setzero_si128() : _mm_loadu_si128(at);
}

// Adds eight frames' values to the accumulators: each value taken for both
// channels, high-half multiplied by the gains and added with saturation.
template <bool Store>
inline void AddEightFrames(int16_t* out, __m128i values, __m128i gains)
{
    auto* vectors = reinterpret_cast<__m128i*>(out);
    const __m128i first = _mm_mulhi_epi16(_mm_unpacklo_epi16(values, values), gains);
    const __m128i second = _mm_mulhi_epi16(_mm_unpackhi_epi16(values, values), gains);
    _mm_storeu_si128(vectors, _mm_adds_epi16(Prior<Store>(vectors), first));
    _mm_storeu_si128(vectors + 1, _mm_adds_epi16(Prior<Store>(vectors + 1), second));
}

// The walk every processor with SSE2 runs: each frame's values loaded on
// their own. The shuffle walk hands it the pieces it cannot take.
uint8_t* PackedGatherWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames);
// The walk of processors with SSSE3: eight or sixteen frames' values shuffled
// out of one 16-byte load of the data.
uint8_t* PackedShuffleWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames);

}  // namespace tessel
