// The envelope pass of instruments with extras (tracker profile, XM and IT):
// envelopes of up to 25 points, the pitch envelope, the format's fade, global
// volumes, auto-vibrato and sample sustain loops.
#pragma once

#include "core/atomics.h"
#include "formats/extras.h"
#include "formats/playback.h"
#include "tessel/engine.h"

namespace tessel {

// The extras the voice's instrument plays from, or null (classic profile, or an
// instrument without them).
inline InstrumentExtras* VoiceExtras(const VoiceRecord* voice)
{
    const uint8_t index = LoadRelaxed(voice->instrument);
    if (index >= 128 || !SongPlays(PLAY_INSTRUMENT_EXTRAS)) return nullptr;
    return LoadAcquire(engine.instrumentExtras[index]);
}

// One tick of the voice in `slot`, which plays an instrument with these extras.
void RunTrackerEnvelopes(unsigned slot, InstrumentExtras* extras);

// The level of the envelope at `tick`, 0..16384 (64 * 256).
unsigned EnvelopeLevel(const ExtraEnvelope& envelope, unsigned tick);

// A new note on the voice: the envelopes restart unless they carry, the
// auto-vibrato starts from its beginning.
void ResetTrackerVoice(unsigned slot, const InstrumentExtras* extras);

// A note starts on a sample with a sustain loop: the voice plays its sustain
// copy. At key-off it goes on in the sample itself.
void StartSustainLoop(VoiceRecord* voice, const SampleRecord* sample);
void ReleaseSustainLoop(VoiceRecord* voice, const InstrumentExtras* extras);

// The pitch offset of the auto-vibrato this tick, in 1/64 semitone, advancing it.
int StepAutoVibrato(TrackerVoice* state, const SampleExtras& sample);

}  // namespace tessel
