// A voice through its resonant filter: the voice is mixed alone into a scratch
// buffer, each output channel of it runs through a two-pole low-pass, and the
// result is added to the pass (or stored, when this voice is the pass's first).
// Voices without a filter never come here.
#include <algorithm>
#include <cmath>

#include "mixer/mixer.h"

namespace tessel {
namespace {

constexpr uint32_t SCRATCH_FRAMES = 4096;  // the music pass's largest chunk
alignas(16) uint8_t scratch[SCRATCH_FRAMES * 2 * 4];

constexpr double PI = 3.14159265358979323846;
// Kept in the state, far below one step of any output, so that the history
// never decays into subnormal numbers.
constexpr double FLOOR = 1e-18;

}  // namespace

// The coefficients of cutoff c (0..127, scaled by the envelope) and resonance
// q (0..127) at the mixing rate: the cutoff frequency 110 * 2^(0.25 + c / 24)
// Hz, about 131 Hz to 5.1 kHz, and a damping of 10^(-q * 24 / 128 / 20), so
// that full resonance peaks 24 dB; the recursion y = g x + f1 y1 + f2 y2 is
// the backward difference of that two-pole low-pass. Above rate / pi the
// recursion could run away at high resonance, so the cutoff stays below it.
void MakeFilterCoefficients(VoiceFilter& filter, uint32_t rate)
{
    const double cutoff = filter.cutoff * (filter.envelope / 16384.0);
    const double frequency = std::min(110.0 * std::exp2(0.25 + cutoff / 24.0), rate / PI);
    const double damping = std::pow(10.0, -filter.resonance * (24.0 / 128.0) / 20.0);
    const double r = rate / (2 * PI * frequency);
    const double d = damping * r + damping - 1;
    const double e = r * r;
    const double scale = 1 / (1 + d + e);
    filter.gain = scale;
    filter.feedback1 = (d + 2 * e) * scale;
    filter.feedback2 = -e * scale;
}

namespace {

// Never 0, which a reset record holds: the rate is not.
uint64_t Key(const VoiceFilter& filter, uint32_t rate)
{
    return filter.cutoff | uint64_t{filter.resonance} << 8 | uint64_t{filter.envelope} << 16 | uint64_t{rate} << 32;
}

// Filters `frames` frames of Channels values from `in` (the voice stored over
// `silence`) into `out`, adding to it or storing over silence; each value is
// held to `limit` either way before it goes in.
template <typename Accumulator, unsigned Channels, bool Store>
void FilterFrames(VoiceFilter& filter, const Accumulator* in, Accumulator* out, uint32_t frames,
                  int32_t silence, double limit)
{
    const double g = filter.gain, f1 = filter.feedback1, f2 = filter.feedback2;
    double y1[Channels], y2[Channels];
    for (unsigned c = 0; c < Channels; ++c) {
        y1[c] = filter.history[c][0];
        y2[c] = filter.history[c][1];
    }
    for (uint32_t i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < Channels; ++c) {
            const double x = static_cast<double>(in[Channels * i + c] - silence) + FLOOR;
            const double y = g * x + f1 * y1[c] + f2 * y2[c];
            y2[c] = y1[c];
            y1[c] = y;
            const auto value = static_cast<int32_t>(std::clamp(y, -limit, limit));
            Accumulator& sum = out[Channels * i + c];
            if constexpr (sizeof(Accumulator) == 2) {
                sum = Saturate16((Store ? 0 : sum) + value);
            } else {
                // Wide sums wrap as the routines' additions do.
                const auto base = static_cast<uint32_t>(Store ? silence : sum);
                sum = static_cast<int32_t>(base + static_cast<uint32_t>(value));
            }
        }
    }
    for (unsigned c = 0; c < Channels; ++c) {
        filter.history[c][0] = y1[c];
        filter.history[c][1] = y2[c];
    }
}

template <typename Accumulator, unsigned Channels>
void FilterInto(VoiceFilter& filter, uint8_t* accumulators, uint32_t frames, MixWrite write, double limit)
{
    const auto* in = reinterpret_cast<const Accumulator*>(scratch);
    auto* out = reinterpret_cast<Accumulator*>(accumulators);
    const int32_t silence = engine.mixFamily->silence;
    if (write == MIX_WRITE_STORE)
        FilterFrames<Accumulator, Channels, true>(filter, in, out, frames, silence, limit);
    else
        FilterFrames<Accumulator, Channels, false>(filter, in, out, frames, silence, limit);
}

}  // namespace

MixWrite MixFilteredVoice(VoiceRecord& voice, VoiceFilter& filter, uint8_t* accumulators, uint32_t frames,
                          MixWrite write)
{
    const MixFamily& family = *engine.mixFamily;
    frames = std::min(frames, SCRATCH_FRAMES);
    const uint64_t key = Key(filter, engine.mixRate);
    if (key != filter.madeFor) {
        MakeFilterCoefficients(filter, engine.mixRate);
        filter.madeFor = key;
    }
    // Silent frames still let the filter ring out.
    if (MixVoice(voice, scratch, frames, MIX_WRITE_STORE) == MIX_WRITE_STORE)
        ClearAccumulators(scratch, frames * family.channels);
    // Wide sums have room up to the clip table's ends; 16-bit ones saturate.
    if (family.accumulatorBytes == 2)
        FilterInto<int16_t, 2>(filter, accumulators, frames, write, 32767);
    else if (family.channels == 2)
        FilterInto<int32_t, 2>(filter, accumulators, frames, write, 0x0FFFFFFF);
    else
        FilterInto<int32_t, 1>(filter, accumulators, frames, write, 0x0FFFFFFF);
    return MIX_WRITE_ADD;
}

}  // namespace tessel
