// The packed stereo family: 16-bit saturating accumulators in output scale,
// packed multiplies instead of tables, linear interpolation. Four frames go
// through the vector unit at a time; the arithmetic per frame is that of the
// 16-bit packed instruction set (multiply-add, high-half multiply, saturating add).
#include <cstring>

#include "mixer/mixer_packed.h"

namespace tessel {

namespace {

template <class T>
inline uint32_t LoadBits(const void* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// What one frame reads: for 16-bit data the pair (s0, s1) as the two halves of
// a 32-bit word, for 8-bit data the two bytes; without interpolation only s0 is
// read and s1 is 0.
template <bool SixteenBit, bool Interpolate>
inline uint32_t FrameBits(const void* data, uint32_t index)
{
    if constexpr (SixteenBit) {
        const auto* words = static_cast<const int16_t*>(data) + index;
        return Interpolate ? LoadBits<uint32_t>(words) : LoadBits<uint16_t>(words);
    } else {
        const auto* bytes = static_cast<const uint8_t*>(data) + index;
        return Interpolate ? LoadBits<uint16_t>(bytes) : *bytes;
    }
}

// The value pairs of four frames for the multiply-add, in 16-bit scale: 8-bit
// values land in the high byte of their word, which is the value times 256.
// The frames' values go straight into their lanes where the instruction set
// allows it.
template <bool SixteenBit, bool Interpolate>
inline __m128i FourPairs(const void* data, uint64_t at, uint32_t step)
{
    uint32_t index[4];
    for (uint32_t& i : index) {
        i = static_cast<uint32_t>(at >> 16);
        at += step;
    }
    __m128i lanes = _mm_setzero_si128();
    if constexpr (SixteenBit && Interpolate) {
        const auto* words = static_cast<const int16_t*>(data);
        return _mm_setr_epi32(static_cast<int>(LoadBits<uint32_t>(words + index[0])),
                              static_cast<int>(LoadBits<uint32_t>(words + index[1])),
                              static_cast<int>(LoadBits<uint32_t>(words + index[2])),
                              static_cast<int>(LoadBits<uint32_t>(words + index[3])));
    } else if constexpr (SixteenBit) {
        // The value in the low word of its pair, the high word 0.
        const auto* words = static_cast<const uint16_t*>(data);
        lanes = _mm_insert_epi16(lanes, words[index[0]], 0);
        lanes = _mm_insert_epi16(lanes, words[index[1]], 2);
        lanes = _mm_insert_epi16(lanes, words[index[2]], 4);
        lanes = _mm_insert_epi16(lanes, words[index[3]], 6);
        return lanes;
    } else if constexpr (Interpolate) {
        // The two bytes of a frame into one word, then spread to the high bytes
        // of the pair.
        const auto* bytes = static_cast<const uint8_t*>(data);
        lanes = _mm_insert_epi16(lanes, LoadBits<uint16_t>(bytes + index[0]), 0);
        lanes = _mm_insert_epi16(lanes, LoadBits<uint16_t>(bytes + index[1]), 1);
        lanes = _mm_insert_epi16(lanes, LoadBits<uint16_t>(bytes + index[2]), 2);
        lanes = _mm_insert_epi16(lanes, LoadBits<uint16_t>(bytes + index[3]), 3);
        return _mm_unpacklo_epi8(_mm_setzero_si128(), lanes);
    } else {
        // One byte a frame, gathered in a scalar register, the pair's second 0.
        const auto* bytes = static_cast<const uint8_t*>(data);
        const uint64_t gathered = bytes[index[0]] | (static_cast<uint64_t>(bytes[index[1]]) << 16) |
                                  (static_cast<uint64_t>(bytes[index[2]]) << 32) |
                                  (static_cast<uint64_t>(bytes[index[3]]) << 48);
        return _mm_unpacklo_epi8(lanes, _mm_cvtsi64_si128(static_cast<int64_t>(gathered)));
    }
}

// The pair of one frame for the scalar tail, as FourPairs forms it.
template <bool SixteenBit, bool Interpolate>
inline void FramePair(const void* data, uint32_t index, int& first, int& second)
{
    const uint32_t bits = FrameBits<SixteenBit, Interpolate>(data, index);
    if constexpr (SixteenBit) {
        first = static_cast<int16_t>(bits & 0xFFFF);
        second = static_cast<int16_t>(bits >> 16);
    } else {
        first = static_cast<int8_t>(bits & 0xFF) * 256;
        second = static_cast<int8_t>(bits >> 8) * 256;
    }
}

// The gains of four frames of a ramp, from the 16.16 gains of the first,
// interleaved as PackedGains gives them.
inline __m128i RampGains(const MixPiece& piece, uint32_t left, uint32_t right)
{
    alignas(16) int16_t gains[8];
    const int rightSign = piece.surround ? -1 : 1;
    for (int frame = 0; frame < 4; ++frame) {
        gains[2 * frame] = Saturate16(left >> 16);
        gains[2 * frame + 1] = Saturate16(rightSign * static_cast<int>(right >> 16));
        left += static_cast<uint32_t>(piece.rampLeftStep);
        right += static_cast<uint32_t>(piece.rampRightStep);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(gains));
}

// Walks the piece at its gains, or over a ramp (Ramp) at the gains each frame
// has got to.
template <bool SixteenBit, bool Interpolate, bool Store, bool Ramp = false>
uint8_t* PackedWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    uint64_t at = (static_cast<uint64_t>(piece.position) << 16) | piece.fraction;
    const uint32_t step = piece.step;
    // A local: the accumulator stores could otherwise alias it.
    const void* const data = piece.data;
    auto* out = reinterpret_cast<int16_t*>(accumulators);

    // Eight frames at a time: the value pairs times the weights
    // ((255 - f) * 128, f * 128) or (32767, 0), summed and shifted down by 15;
    // f is the high byte of the position fraction.
    const __m128i gains = PackedGains(piece);
    const __m128i stepOffsets = _mm_setr_epi32(0, static_cast<int>(step), static_cast<int>(2 * step),
                                               static_cast<int>(3 * step));
    const auto fourFrames = [&](uint64_t from) {
        const __m128i pairs = FourPairs<SixteenBit, Interpolate>(data, from, step);
        __m128i weights = _mm_set1_epi32(32767);
        if constexpr (Interpolate) {
            const __m128i positions = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(from & 0xFFFF)), stepOffsets);
            const __m128i second = _mm_and_si128(_mm_srli_epi32(positions, 1), _mm_set1_epi32(0xFF << 7));
            weights = _mm_or_si128(_mm_slli_epi32(second, 16), _mm_sub_epi32(_mm_set1_epi32(255 << 7), second));
        }
        return _mm_madd_epi16(pairs, weights);
    };
    uint32_t left = piece.rampLeft, right = piece.rampRight;
    const auto rampOn = [&](uint32_t frameCount) {
        left += static_cast<uint32_t>(piece.rampLeftStep) * frameCount;
        right += static_cast<uint32_t>(piece.rampRightStep) * frameCount;
    };
    uint32_t done = 0;
    for (; done + 8 <= frames; done += 8) {
        const __m128i values = PackedValues(fourFrames(at), fourFrames(at + 4 * step));
        if constexpr (Ramp) {
            auto* vectors = reinterpret_cast<__m128i*>(out);
            const __m128i first = _mm_mulhi_epi16(_mm_unpacklo_epi16(values, values), RampGains(piece, left, right));
            rampOn(4);
            const __m128i second = _mm_mulhi_epi16(_mm_unpackhi_epi16(values, values), RampGains(piece, left, right));
            rampOn(4);
            _mm_storeu_si128(vectors, _mm_adds_epi16(Prior<Store>(vectors), first));
            _mm_storeu_si128(vectors + 1, _mm_adds_epi16(Prior<Store>(vectors + 1), second));
        } else {
            AddEightFrames<Store>(out, values, gains);
        }
        out += 16;
        at += 8 * step;
    }
    // Four more when they are left: short loops leave many tails.
    if (done + 4 <= frames) {
        const __m128i values = PackedValues(fourFrames(at), _mm_setzero_si128());
        auto* vector = reinterpret_cast<__m128i*>(out);
        const __m128i scaled = _mm_mulhi_epi16(_mm_unpacklo_epi16(values, values),
                                               Ramp ? RampGains(piece, left, right) : gains);
        if constexpr (Ramp) rampOn(4);
        _mm_storeu_si128(vector, _mm_adds_epi16(Prior<Store>(vector), scaled));
        out += 8;
        at += 4 * step;
        done += 4;
    }
    int16_t gainLeft = LeftGain(piece);
    int16_t gainRight = RightGain(piece);
    for (; done < frames; ++done) {
        if constexpr (Ramp) {
            gainLeft = Saturate16(left >> 16);
            gainRight = Saturate16((piece.surround ? -1 : 1) * static_cast<int>(right >> 16));
            rampOn(1);
        }
        int s0, s1;
        FramePair<SixteenBit, Interpolate>(data, static_cast<uint32_t>(at >> 16), s0, s1);
        const int fraction = static_cast<int>(at >> 8 & 0xFF);
        const int32_t sum = Interpolate ? s0 * (255 - fraction) * 128 + s1 * fraction * 128 : s0 * 32767;
        const int32_t value = Saturate16(sum >> 15);
        out[0] = Saturate16((Store ? 0 : out[0]) + ((value * gainLeft) >> 16));
        out[1] = Saturate16((Store ? 0 : out[1]) + ((value * gainRight) >> 16));
        out += 2;
        at += step;
    }
    return reinterpret_cast<uint8_t*>(out);
}

template <bool Store>
uint8_t* PackedRampForData(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    if (piece.sixteenBit)
        return piece.interpolate ? PackedWalk<true, true, Store, true>(piece, accumulators, frames)
                                 : PackedWalk<true, false, Store, true>(piece, accumulators, frames);
    return piece.interpolate ? PackedWalk<false, true, Store, true>(piece, accumulators, frames)
                             : PackedWalk<false, false, Store, true>(piece, accumulators, frames);
}

uint8_t* PackedRamp(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    return piece.write == MIX_WRITE_STORE ? PackedRampForData<true>(piece, accumulators, frames)
                                          : PackedRampForData<false>(piece, accumulators, frames);
}

}  // namespace

namespace {

template <bool Store>
uint8_t* PackedForData(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    if (piece.sixteenBit)
        return piece.interpolate ? PackedWalk<true, true, Store>(piece, accumulators, frames)
                                 : PackedWalk<true, false, Store>(piece, accumulators, frames);
    return piece.interpolate ? PackedWalk<false, true, Store>(piece, accumulators, frames)
                             : PackedWalk<false, false, Store>(piece, accumulators, frames);
}

}  // namespace

uint8_t* PackedGatherWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    return piece.write == MIX_WRITE_STORE ? PackedForData<true>(piece, accumulators, frames)
                                          : PackedForData<false>(piece, accumulators, frames);
}

namespace {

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
        acc[i] = static_cast<int16_t>(value * 256);
    }
}

// The 16-bit output is the accumulators' own form.
void ReadBackPacked16(const uint8_t* in, uint8_t* mix, uint32_t samples)
{
    std::memcpy(mix, in, static_cast<size_t>(samples) * 2);
}

}  // namespace

const MixFamily packedFamily = {PackedGatherWalk, {ConvertPackedTo8, ConvertPackedTo16},
                                {ReadBackPacked8, ReadBackPacked16}, 2, 2, 0, PackedRamp};
const MixFamily packedShuffleFamily = {PackedShuffleWalk, {ConvertPackedTo8, ConvertPackedTo16},
                                       {ReadBackPacked8, ReadBackPacked16}, 2, 2, 0, PackedRamp};

}  // namespace tessel
