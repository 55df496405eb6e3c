// Auto-vibrato of XM and IT instruments: a wave at the sample's rate whose depth
// grows over the sweep after each note.
#include "core/atomics.h"
#include "sequencer/pitch.h"
#include "sequencer/tracker_instruments.h"

namespace tessel {
namespace {

constexpr int WAVE_PEAK = 255;

// The wave at a position of 256 per cycle, -255..255.
int Wave(uint8_t waveform, uint8_t position)
{
    const unsigned at = position >> 2;
    switch (waveform) {
    case WAVE_SQUARE: return vibratoWaveforms[2][at];
    case WAVE_RAMP_DOWN: return vibratoWaveforms[1][at];
    case WAVE_RAMP_UP: return -vibratoWaveforms[1][at];
    case WAVE_RANDOM: {
        // The same "random" wave every time, so renders repeat.
        const uint32_t hash = (position * 2654435761u) >> 23;
        return static_cast<int>(hash % (2 * WAVE_PEAK + 1)) - WAVE_PEAK;
    }
    default: return vibratoWaveforms[0][at];
    }
}

}  // namespace

int StepAutoVibrato(TrackerVoice* state, const SampleExtras& sample)
{
    if (sample.vibratoDepth == 0) return 0;
    const unsigned full = sample.vibratoDepth * 256u;
    unsigned depth = full;
    if (sample.vibratoSweepKind == SWEEP_RATE) {
        const unsigned grown = LoadRelaxed(state->autoVibratoDepth) + sample.vibratoSweep;
        depth = sample.vibratoSweep == 0 || grown > full ? full : grown;
        StoreRelaxed(state->autoVibratoDepth, static_cast<uint16_t>(depth));
    } else if (const uint16_t ticks = LoadRelaxed(state->autoVibratoTicks); ticks < sample.vibratoSweep) {
        depth = full * ticks / sample.vibratoSweep;
        StoreRelaxed(state->autoVibratoTicks, static_cast<uint16_t>(ticks + 1));
    }
    const uint8_t position = LoadRelaxed(state->autoVibratoPosition);
    const int wave = Wave(sample.vibratoWaveform, position);
    StoreRelaxed(state->autoVibratoPosition, static_cast<uint8_t>(position + sample.vibratoRate));
    // A depth unit is 1/64 semitone at the wave's peak.
    return wave * static_cast<int>(depth) / (WAVE_PEAK * 256);
}

}  // namespace tessel
