// The mono and stereo families: 32-bit biased accumulators, volume through the
// tables (no multiplication per sample), cosine interpolation of 8-bit data.
#include <cstring>

#include "mixer/mixer.h"

namespace tessel {

namespace {

constexpr int32_t WIDE_SILENCE = 0x10000000;

// Walks the frames of a piece, 8 at a time then the rest; `frame` gets the value
// index and the 8-bit fraction before each frame's advance.
template <class Frame>
inline void WalkPiece(const MixPiece& piece, uint32_t frames, Frame frame)
{
    uint64_t at = (static_cast<uint64_t>(piece.position) << 8) | piece.fraction;
    const uint32_t step = piece.step;
    uint32_t done = 0;
    for (; done + 8 <= frames; done += 8) {
        for (int unrolled = 0; unrolled < 8; ++unrolled) {
            frame(static_cast<uint32_t>(at >> 8), static_cast<unsigned>(at & 0xFF));
            at += step;
        }
    }
    for (; done < frames; ++done) {
        frame(static_cast<uint32_t>(at >> 8), static_cast<unsigned>(at & 0xFF));
        at += step;
    }
}

// The column byte an 8-bit voice reads: the value itself, or the cosine blend of
// it and its successor selected by the top four fraction bits.
template <bool Interpolate>
inline unsigned ByteColumn(const uint8_t* data, uint32_t index, unsigned fraction)
{
    if constexpr (Interpolate) {
        const uint8_t* row = CosineRow(fraction >> 4);
        return (row[2 * data[index]] + row[2 * data[index + 1] + 1]) & 0xFF;
    } else {
        (void)fraction;
        return data[index];
    }
}

template <bool Interpolate>
uint8_t* MonoBytes(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    const int32_t* row = SignedVolumeRow((piece.left + piece.right) / 2u);
    const auto* data = static_cast<const uint8_t*>(piece.data);
    auto* out = reinterpret_cast<int32_t*>(accumulators);
    WalkPiece(piece, frames, [&](uint32_t index, unsigned fraction) {
        *out++ += row[ByteColumn<Interpolate>(data, index, fraction)];
    });
    return reinterpret_cast<uint8_t*>(out);
}

uint8_t* MonoWords(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    const unsigned volume = (piece.left + piece.right) / 2u;
    const int32_t* high = SignedVolumeRow(volume);
    const int32_t* low = UnsignedVolumeRow(volume);
    const auto* data = static_cast<const int16_t*>(piece.data);
    auto* out = reinterpret_cast<int32_t*>(accumulators);
    WalkPiece(piece, frames, [&](uint32_t index, unsigned) {
        const auto bits = static_cast<uint16_t>(data[index]);
        *out++ += high[bits >> 8] + low[bits & 0xFF];
    });
    return reinterpret_cast<uint8_t*>(out);
}

uint8_t* MonoVoice(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    if (piece.sixteenBit)
        return MonoWords(piece, accumulators, frames);
    return piece.interpolate ? MonoBytes<true>(piece, accumulators, frames)
                             : MonoBytes<false>(piece, accumulators, frames);
}

template <bool Interpolate, bool Surround>
uint8_t* StereoBytes(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    const int32_t* left = SignedVolumeRow(piece.left);
    const int32_t* right = SignedVolumeRow(piece.right);
    const auto* data = static_cast<const uint8_t*>(piece.data);
    auto* out = reinterpret_cast<int32_t*>(accumulators);
    WalkPiece(piece, frames, [&](uint32_t index, unsigned fraction) {
        const unsigned column = ByteColumn<Interpolate>(data, index, fraction);
        out[0] += left[column];
        if constexpr (Surround)
            out[1] -= right[column];
        else
            out[1] += right[column];
        out += 2;
    });
    return reinterpret_cast<uint8_t*>(out);
}

template <bool Surround>
uint8_t* StereoWords(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    const int32_t* leftHigh = SignedVolumeRow(piece.left);
    const int32_t* leftLow = UnsignedVolumeRow(piece.left);
    const int32_t* rightHigh = SignedVolumeRow(piece.right);
    const int32_t* rightLow = UnsignedVolumeRow(piece.right);
    const auto* data = static_cast<const int16_t*>(piece.data);
    auto* out = reinterpret_cast<int32_t*>(accumulators);
    WalkPiece(piece, frames, [&](uint32_t index, unsigned) {
        const auto bits = static_cast<uint16_t>(data[index]);
        const unsigned h = bits >> 8;
        const unsigned l = bits & 0xFF;
        out[0] += leftHigh[h] + leftLow[l];
        if constexpr (Surround)
            out[1] -= rightHigh[h] + rightLow[l];
        else
            out[1] += rightHigh[h] + rightLow[l];
        out += 2;
    });
    return reinterpret_cast<uint8_t*>(out);
}

uint8_t* StereoVoice(const MixPiece& piece, uint8_t* accumulators, uint32_t frames)
{
    if (piece.sixteenBit)
        return piece.surround ? StereoWords<true>(piece, accumulators, frames)
                              : StereoWords<false>(piece, accumulators, frames);
    if (piece.interpolate)
        return piece.surround ? StereoBytes<true, true>(piece, accumulators, frames)
                              : StereoBytes<true, false>(piece, accumulators, frames);
    return piece.surround ? StereoBytes<false, true>(piece, accumulators, frames)
                          : StereoBytes<false, false>(piece, accumulators, frames);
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
        acc[i] += value * 131072;
    }
}

void ReadBackWide16(const uint8_t* in, uint8_t* mix, uint32_t samples)
{
    auto* acc = reinterpret_cast<int32_t*>(mix);
    for (uint32_t i = 0; i < samples; ++i) {
        const auto value = static_cast<int16_t>(in[2 * i] | (in[2 * i + 1] << 8));
        acc[i] += value * 512;
    }
}

}  // namespace

const MixFamily monoFamily = {MonoVoice, {ConvertWideTo8, ConvertWideTo16},
                              {ReadBackWide8, ReadBackWide16}, 4, 1, WIDE_SILENCE};
const MixFamily stereoFamily = {StereoVoice, {ConvertWideTo8, ConvertWideTo16},
                                {ReadBackWide8, ReadBackWide16}, 4, 2, WIDE_SILENCE};

}  // namespace tessel
