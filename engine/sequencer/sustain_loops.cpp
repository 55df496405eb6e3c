// Sample sustain loops: a held note plays the sample's sustain copy, looping over
// the sustain loop; at key-off the voice goes on at the same place in the sample
// itself, with its own loop or to its end.
#include "sequencer/tracker_instruments.h"

namespace tessel {
namespace {

// Music voices only: the note calls of the application's thread restart
// effect voices, and the tick must not move their data under them.
const SampleExtras* SustainedSample(const VoiceRecord* voice, const InstrumentExtras* extras)
{
    if (static_cast<unsigned>(voice - engine.voices) < engine.effectVoiceCount) return nullptr;
    if (!extras || voice->sampleIndex >= extras->sampleCount) return nullptr;
    const SampleExtras* sample =
        ExtrasSample(const_cast<InstrumentExtras*>(extras), voice->sampleIndex);
    return (sample->sustainFlags & SUSTAIN_LOOP) ? sample : nullptr;
}

unsigned Width(const SampleRecord* sample)
{
    return (sample->flags & SAMPLE_16BIT) ? 2 : 1;
}

}  // namespace

void StartSustainLoop(VoiceRecord* voice, const SampleRecord* sample)
{
    const SampleExtras* extras = SustainedSample(voice, VoiceExtras(voice));
    if (!extras || voice->data != sample->data) return;
    const SampleRecord view = SustainView(sample, extras);
    voice->data = static_cast<const uint8_t*>(sample->data) + size_t{SustainCopyOffset(sample)} * Width(sample);
    voice->loopStart = view.loopStart;
    voice->sampleEnd = view.length;
    voice->sampleFlags = view.flags;
}

void ReleaseSustainLoop(VoiceRecord* voice, const InstrumentExtras* extras)
{
    if (!SustainedSample(voice, extras)) return;
    const InstrumentRecord* instrument = engine.song.instrumentTable[voice->instrument];
    if (!instrument || voice->sampleIndex >= instrument->sampleCount) return;
    const SampleRecord* sample =
        InstrumentSample(const_cast<InstrumentRecord*>(instrument), voice->sampleIndex);
    if (voice->data == sample->data || !sample->data) return;
    // On the backward pass of a ping-pong loop the position lies in the mirrored
    // values behind the loop end: the same value of the sample, read forwards.
    uint32_t position = voice->position;
    if ((voice->sampleFlags & SAMPLE_PINGPONG) && position >= voice->sampleEnd)
        position = 2 * voice->sampleEnd - 1 - position;
    voice->data = sample->data;
    voice->position = position;
    voice->loopStart = sample->loopStart;
    voice->sampleEnd = sample->length;
    voice->sampleFlags = sample->flags;
}

}  // namespace tessel
