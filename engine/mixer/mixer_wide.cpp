// The mono and stereo families: 32-bit biased accumulators, volume as the
// tables give it, cosine interpolation of 8-bit data.
#include <emmintrin.h>

#include "mixer/mixer.h"

namespace tessel {

namespace {

constexpr int32_t WIDE_SILENCE = 0x10000000;

// What the two volume tables add for a 16-bit value v at row r is
// floor(v * g(r) / 256), and as g(r) is 1024 * r below row 64 and 511 * 128 at
// it, that is floor(v * k / 128) for the gain k = 512 * r, held to 511 * 64 at
// the top: a 16-bit multiplier, so four frames go through one packed
// multiply-add, and gains between the rows scale the same way. An 8-bit value
// s (or cosine column) enters as s * 256, which gives the signed table's
// s * g(r) exactly.
constexpr uint16_t WIDE_TOP_GAIN = 511 * 64;
constexpr int WIDE_GAIN_SHIFT = 7;
constexpr int16_t WideGain(unsigned gain) { return static_cast<int16_t>(gain < WIDE_TOP_GAIN ? gain : WIDE_TOP_GAIN); }

inline int32_t ScaledValue(uint32_t bits, int16_t gain)
{
    return (static_cast<int16_t>(bits) * gain) >> WIDE_GAIN_SHIFT;
}

// The bits a frame reads: 16-bit data as they stand, 8-bit data (or the cosine
// blend of a value and its successor, selected by the top four fraction bits)
// as a byte that enters the multiply as its high byte.
template <bool SixteenBit, bool Interpolate>
inline uint32_t FrameValue(const void* data, const uint8_t* cosine, uint32_t index, unsigned fraction)
{
    if constexpr (SixteenBit) {
        (void)cosine;
        (void)fraction;
        return static_cast<uint16_t>(static_cast<const int16_t*>(data)[index]);
    } else if constexpr (Interpolate) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        const uint8_t* row = cosine + (fraction >> 4) * 512;
        return (row[2 * bytes[index]] + row[2 * bytes[index + 1] + 1]) & 0xFFu;
    } else {
        (void)cosine;
        (void)fraction;
        return static_cast<const uint8_t*>(data)[index];
    }
}

// Walks the frames of a piece four at a time, then the rest; each frame's value
// is read with the fraction before its advance. Mono adds one scaled value per
// frame, stereo two (the right one subtracted for surround); the vector
// additions wrap as the scalar ones do. Storing adds to silence instead of to
// the buffer.
template <unsigned Channels, bool Surround, bool SixteenBit, bool Interpolate, bool Store>
uint8_t* WideWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    const int16_t gainLeft = WideGain(Channels == 1 ? (piece.left + piece.right) / 2u : piece.left);
    const int16_t gainRight = WideGain(piece.right);
    uint64_t at = (static_cast<uint64_t>(piece.position) << 16) | piece.fraction;
    const uint32_t step = piece.step;
    // Held in locals: the accumulator stores could otherwise alias them.
    const void* const data = piece.data;
    const uint8_t* const cosine = CosineRow(0);
    auto* out = reinterpret_cast<int32_t*>(accumulators);
    const __m128i gains = Channels == 1 ? _mm_setr_epi16(gainLeft, 0, gainLeft, 0, gainLeft, 0, gainLeft, 0)
                                        : _mm_setr_epi16(gainLeft, 0, gainRight, 0, gainLeft, 0, gainRight, 0);
    // Negates the right lanes for surround: (x ^ m) - m.
    const __m128i negate = _mm_setr_epi32(0, Surround ? -1 : 0, 0, Surround ? -1 : 0);
    const __m128i silence = _mm_set1_epi32(WIDE_SILENCE);
    const auto prior = [&](const __m128i* vector) { return Store ? silence : _mm_loadu_si128(vector); };
    uint32_t done = 0;
    for (; done + 4 <= frames; done += 4) {
        uint32_t bits[4];
        for (uint32_t& value : bits) {
            value = FrameValue<SixteenBit, Interpolate>(data, cosine, static_cast<uint32_t>(at >> 16),
                                                        static_cast<unsigned>(at >> 8 & 0xFF));
            at += step;
        }
        // The four values as (value, 0) word pairs: 16-bit values straight into
        // their lanes, bytes gathered in one scalar register.
        __m128i values;
        if constexpr (SixteenBit) {
            values = _mm_setzero_si128();
            values = _mm_insert_epi16(values, static_cast<int>(bits[0]), 0);
            values = _mm_insert_epi16(values, static_cast<int>(bits[1]), 2);
            values = _mm_insert_epi16(values, static_cast<int>(bits[2]), 4);
            values = _mm_insert_epi16(values, static_cast<int>(bits[3]), 6);
        } else {
            const uint32_t packed = bits[0] | (bits[1] << 8) | (bits[2] << 16) | (bits[3] << 24);
            const __m128i words = _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_cvtsi32_si128(static_cast<int>(packed)));
            values = _mm_unpacklo_epi16(words, _mm_setzero_si128());
        }
        auto* vectors = reinterpret_cast<__m128i*>(out);
        if constexpr (Channels == 1) {
            const __m128i scaled = _mm_srai_epi32(_mm_madd_epi16(values, gains), WIDE_GAIN_SHIFT);
            _mm_storeu_si128(vectors, _mm_add_epi32(prior(vectors), scaled));
        } else {
            __m128i first = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi32(values, values), gains), WIDE_GAIN_SHIFT);
            __m128i second = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi32(values, values), gains), WIDE_GAIN_SHIFT);
            first = _mm_sub_epi32(_mm_xor_si128(first, negate), negate);
            second = _mm_sub_epi32(_mm_xor_si128(second, negate), negate);
            _mm_storeu_si128(vectors, _mm_add_epi32(prior(vectors), first));
            _mm_storeu_si128(vectors + 1, _mm_add_epi32(prior(vectors + 1), second));
        }
        out += 4 * Channels;
    }
    for (; done < frames; ++done) {
        const uint32_t read = FrameValue<SixteenBit, Interpolate>(data, cosine, static_cast<uint32_t>(at >> 16),
                                                                  static_cast<unsigned>(at >> 8 & 0xFF));
        const uint32_t bits = SixteenBit ? read : read << 8;
        at += step;
        const auto before = [](const int32_t* sum) { return static_cast<uint32_t>(Store ? WIDE_SILENCE : *sum); };
        out[0] = static_cast<int32_t>(before(out) + static_cast<uint32_t>(ScaledValue(bits, gainLeft)));
        if constexpr (Channels == 2) {
            const auto right = static_cast<uint32_t>(ScaledValue(bits, gainRight));
            out[1] = static_cast<int32_t>(before(out + 1) + (Surround ? 0u - right : right));
        }
        out += Channels;
    }
    return reinterpret_cast<uint8_t*>(out);
}

// A ramp's frames one by one, each with the gains its frame has got to, in
// the arithmetic of the walk's last frames.
template <unsigned Channels, bool Surround, bool SixteenBit, bool Interpolate, bool Store>
uint8_t* WideRampWalk(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    uint64_t at = (static_cast<uint64_t>(piece.position) << 16) | piece.fraction;
    uint32_t left = piece.rampLeft, right = piece.rampRight;
    const void* const data = piece.data;
    const uint8_t* const cosine = CosineRow(0);
    auto* out = reinterpret_cast<int32_t*>(accumulators);
    const auto before = [](const int32_t* sum) { return static_cast<uint32_t>(Store ? WIDE_SILENCE : *sum); };
    for (uint32_t done = 0; done < frames; ++done) {
        const uint32_t read = FrameValue<SixteenBit, Interpolate>(data, cosine, static_cast<uint32_t>(at >> 16),
                                                                  static_cast<unsigned>(at >> 8 & 0xFF));
        const uint32_t bits = SixteenBit ? read : read << 8;
        at += piece.step;
        const unsigned l = left >> 16, r = right >> 16;
        out[0] = static_cast<int32_t>(
            before(out) + static_cast<uint32_t>(ScaledValue(bits, WideGain(Channels == 1 ? (l + r) / 2 : l))));
        if constexpr (Channels == 2) {
            const auto value = static_cast<uint32_t>(ScaledValue(bits, WideGain(r)));
            out[1] = static_cast<int32_t>(before(out + 1) + (Surround ? 0u - value : value));
        }
        out += Channels;
        left += static_cast<uint32_t>(piece.rampLeftStep);
        right += static_cast<uint32_t>(piece.rampRightStep);
    }
    return reinterpret_cast<uint8_t*>(out);
}

// Picks the walk for the piece's data width and flags; 16-bit data are never
// interpolated in these families.
template <unsigned Channels, bool Surround, bool Store, bool Ramp>
uint8_t* WideForData(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    if constexpr (Ramp) {
        if (piece.sixteenBit)
            return WideRampWalk<Channels, Surround, true, false, Store>(piece, accumulators, frames);
        return piece.interpolate ? WideRampWalk<Channels, Surround, false, true, Store>(piece, accumulators, frames)
                                 : WideRampWalk<Channels, Surround, false, false, Store>(piece, accumulators, frames);
    }
    if (piece.sixteenBit)
        return WideWalk<Channels, Surround, true, false, Store>(piece, accumulators, frames);
    return piece.interpolate ? WideWalk<Channels, Surround, false, true, Store>(piece, accumulators, frames)
                             : WideWalk<Channels, Surround, false, false, Store>(piece, accumulators, frames);
}

template <unsigned Channels, bool Surround, bool Ramp>
uint8_t* WideForWrite(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    return piece.write == MIX_WRITE_STORE ? WideForData<Channels, Surround, true, Ramp>(piece, accumulators, frames)
                                          : WideForData<Channels, Surround, false, Ramp>(piece, accumulators, frames);
}

template <bool Ramp>
uint8_t* MonoVoice(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    return WideForWrite<1, false, Ramp>(piece, accumulators, frames);
}

template <bool Ramp>
uint8_t* StereoVoice(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    return piece.surround ? WideForWrite<2, true, Ramp>(piece, accumulators, frames)
                          : WideForWrite<2, false, Ramp>(piece, accumulators, frames);
}

// The clip table entry of an accumulator: floor(m / 65536) + 4096, held to the
// table's ends for sums beyond its range.
inline uint8_t ClipEntry(int32_t accumulator)
{
    const int64_t m = static_cast<int64_t>(accumulator) - WIDE_SILENCE;
    int64_t index = (m >> 16) + 4096;
    if (index < 0)
        index = 0;
    if (index >= static_cast<int64_t>(CLIP_TABLE_SIZE))
        index = CLIP_TABLE_SIZE - 1;
    return ClipTable()[index];
}

void ConvertWideTo8(const uint8_t* mix, uint8_t* out, uint32_t samples)
{
    const auto* in = reinterpret_cast<const int32_t*>(mix);
    for (uint32_t i = 0; i < samples; ++i)
        out[i] = ClipEntry(in[i]);
}

// Low byte from bits 9..16 of m, high byte the signed 8-bit value: a clipped
// sample keeps its low byte.
void ConvertWideTo16(const uint8_t* mix, uint8_t* out, uint32_t samples)
{
    const auto* in = reinterpret_cast<const int32_t*>(mix);
    const uint8_t toSigned = (engine.mixOptions & MIX_UNSIGNED8) ? 0x80 : 0;
    for (uint32_t i = 0; i < samples; ++i) {
        const int64_t m = static_cast<int64_t>(in[i]) - WIDE_SILENCE;
        out[2 * i] = static_cast<uint8_t>(m >> 9);
        out[2 * i + 1] = static_cast<uint8_t>(ClipEntry(in[i]) ^ toSigned);
    }
}

void ReadBackWide8(const uint8_t* in, uint8_t* mix, uint32_t samples)
{
    auto* acc = reinterpret_cast<int32_t*>(mix);
    const bool isUnsigned = engine.mixOptions & MIX_UNSIGNED8;
    for (uint32_t i = 0; i < samples; ++i) {
        const int value = isUnsigned ? in[i] - 128 : static_cast<int8_t>(in[i]);
        acc[i] = WIDE_SILENCE + value * 131072;
    }
}

void ReadBackWide16(const uint8_t* in, uint8_t* mix, uint32_t samples)
{
    auto* acc = reinterpret_cast<int32_t*>(mix);
    for (uint32_t i = 0; i < samples; ++i) {
        const auto value = static_cast<int16_t>(in[2 * i] | (in[2 * i + 1] << 8));
        acc[i] = WIDE_SILENCE + value * 512;
    }
}

}  // namespace

const MixFamily monoFamily = {MonoVoice<false>, {ConvertWideTo8, ConvertWideTo16},
                              {ReadBackWide8, ReadBackWide16}, 4, 1, WIDE_SILENCE, MonoVoice<true>};
const MixFamily stereoFamily = {StereoVoice<false>, {ConvertWideTo8, ConvertWideTo16},
                                {ReadBackWide8, ReadBackWide16}, 4, 2, WIDE_SILENCE, StereoVoice<true>};

}  // namespace tessel
