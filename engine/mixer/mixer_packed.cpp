// The packed stereo family: 16-bit saturating accumulators in output scale,
// packed multiplies instead of tables, linear interpolation. Four frames go
// through the vector unit at a time; the arithmetic per frame is that of the
// 16-bit packed instruction set (multiply-add, high-half multiply, saturating add).
#include <emmintrin.h>

#include <cstring>

#include "mixer/mixer.h"

namespace tessel {

namespace {

// The two channel gains: volume * 512, the top one saturating to 32767; the right
// one negated for surround.
inline int16_t ChannelGain(int volume) { return Saturate16(volume * 512); }

template <bool SixteenBit>
inline int16_t WordAt(const void* data, uint32_t index)
{
    if constexpr (SixteenBit)
        return static_cast<const int16_t*>(data)[index];
    else
        return static_cast<int16_t>(static_cast<const int8_t*>(data)[index] * 256);
}

template <bool SixteenBit, bool Interpolate>
uint8_t* PackedWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    const int16_t gainLeft = ChannelGain(piece.left);
    const int16_t gainRight = ChannelGain(piece.surround ? -piece.right : piece.right);
    uint64_t at = (static_cast<uint64_t>(piece.position) << 8) | piece.fraction;
    const uint32_t step = piece.step;

    // Per frame a pair of values and a pair of weights for the multiply-add:
    // (s0, s1) . ((255 - f) * 128, f * 128), or (s0, 0) . (32767, 0).
    auto fillPair = [&](int16_t* values, int16_t* weights) {
        const auto index = static_cast<uint32_t>(at >> 8);
        const auto fraction = static_cast<int>(at & 0xFF);
        values[0] = WordAt<SixteenBit>(piece.data, index);
        if constexpr (Interpolate) {
            values[1] = WordAt<SixteenBit>(piece.data, index + 1);
            weights[0] = static_cast<int16_t>((255 - fraction) * 128);
            weights[1] = static_cast<int16_t>(fraction * 128);
        } else {
            values[1] = 0;
            weights[0] = 32767;
            weights[1] = 0;
        }
        at += step;
    };

    auto* out = reinterpret_cast<int16_t*>(accumulators);
    const __m128i gains = _mm_set_epi16(gainRight, gainLeft, gainRight, gainLeft, gainRight,
                                        gainLeft, gainRight, gainLeft);
    uint32_t done = 0;
    for (; done + 4 <= frames; done += 4) {
        alignas(16) int16_t values[8];
        alignas(16) int16_t weights[8];
        for (int frame = 0; frame < 4; ++frame)
            fillPair(values + 2 * frame, weights + 2 * frame);
        const __m128i sums = _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(values)),
                                            _mm_load_si128(reinterpret_cast<const __m128i*>(weights)));
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(sums, 15), _mm_setzero_si128());
        const __m128i doubled = _mm_unpacklo_epi16(words, words);
        const __m128i scaled = _mm_mulhi_epi16(doubled, gains);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_adds_epi16(old, scaled));
        out += 8;
    }
    for (; done < frames; ++done) {
        int16_t values[2];
        int16_t weights[2];
        fillPair(values, weights);
        const int32_t sum = values[0] * weights[0] + values[1] * weights[1];
        const int32_t value = Saturate16(sum >> 15);
        out[0] = Saturate16(out[0] + ((value * gainLeft) >> 16));
        out[1] = Saturate16(out[1] + ((value * gainRight) >> 16));
        out += 2;
    }
    return reinterpret_cast<uint8_t*>(out);
}

uint8_t* PackedVoice(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    if (piece.sixteenBit)
        return piece.interpolate ? PackedWalk<true, true>(piece, accumulators, frames)
                                 : PackedWalk<true, false>(piece, accumulators, frames);
    return piece.interpolate ? PackedWalk<false, true>(piece, accumulators, frames)
                             : PackedWalk<false, false>(piece, accumulators, frames);
}

void ConvertPackedTo8(const uint8_t* mix, uint8_t* out, uint32_t samples)
{
    const uint8_t flip = (engine.mixOptions & MIX_UNSIGNED8) ? 0x80 : 0;
    for (uint32_t i = 0; i < samples; ++i) {
        int16_t value;
        std::memcpy(&value, mix + 2 * i, 2);
        out[i] = static_cast<uint8_t>((value >> 8) ^ flip);
    }
}

void ConvertPackedTo16(const uint8_t* mix, uint8_t* out, uint32_t samples)
{
    std::memcpy(out, mix, static_cast<size_t>(samples) * 2);
}

void ReadBackPacked8(const uint8_t* in, uint8_t* mix, uint32_t samples)
{
    auto* acc = reinterpret_cast<int16_t*>(mix);
    const bool isUnsigned = engine.mixOptions & MIX_UNSIGNED8;
    for (uint32_t i = 0; i < samples; ++i) {
        const int value = isUnsigned ? in[i] - 128 : static_cast<int8_t>(in[i]);
        acc[i] = Saturate16(acc[i] + value * 256);
    }
}

void ReadBackPacked16(const uint8_t* in, uint8_t* mix, uint32_t samples)
{
    auto* acc = reinterpret_cast<int16_t*>(mix);
    for (uint32_t i = 0; i < samples; ++i)
        acc[i] = Saturate16(acc[i] + static_cast<int16_t>(in[2 * i] | (in[2 * i + 1] << 8)));
}

}  // namespace

const MixFamily packedFamily = {PackedVoice, {ConvertPackedTo8, ConvertPackedTo16},
                                {ReadBackPacked8, ReadBackPacked16}, 2, 2, 0};

}  // namespace tessel
