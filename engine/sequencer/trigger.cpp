// Starting the sample of a voice's note, in the variants of row, event and delayed
// notes.
#include "core/atomics.h"
#include "formats/playback.h"
#include "mixer/mixer.h"
#include "sequencer/new_note_actions.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker_effects.h"
#include "sequencer/tracker_instruments.h"
#include "sequencer/tracker_filters.h"

namespace tessel {

SampleRecord* FindNoteSample(const VoiceRecord* voice, unsigned* index)
{
    return SampleForNote(voice, voice->note, index);
}

// The note calls of the application's thread restart effect voices while the
// timer thread's envelope pass may be stepping them: the fields are shared.
void ResetEnvelopes(VoiceRecord* voice)
{
    StartVoiceFilter(static_cast<unsigned>(voice - engine.voices), VoiceExtras(voice));
    if (const InstrumentExtras* extras = VoiceExtras(voice)) {
        ResetTrackerVoice(static_cast<unsigned>(voice - engine.voices), extras);
    } else {
        StoreRelaxed(voice->volumeEnvelopeTick, 0);
        StoreRelaxed(voice->panEnvelopeTick, 0);
    }
    StoreRelaxed(voice->volumeEnvelopePoint, 0);
    StoreRelaxed(voice->volumeEnvelope, 16384);
    StoreRelaxed(voice->panEnvelopePoint, 0);
    StoreRelaxed(voice->panEnvelope, 8192);
    StoreRelaxed(voice->fadeVolume, 16384);
}

// The event variant's caller has already silenced the voice, whether or not an
// instrument is there to start.
void TriggerSample(VoiceRecord* voice, TriggerVariant variant)
{
    unsigned index;
    SampleRecord* sample = FindNoteSample(voice, &index);
    if (sample == nullptr) return;
    FadeOutNote(static_cast<unsigned>(voice - engine.voices));
    if (variant == TRIGGER_ROW) StoreRelease(voice->active, 0);
    voice->sampleIndex = static_cast<uint8_t>(index);
    if (sample->data == nullptr) return;

    // Positions count values from the first value of the data.
    voice->data = sample->data;
    voice->sampleStart = 0;
    voice->loopStart = sample->loopStart;
    voice->sampleEnd = sample->length;
    voice->position = 0;
    voice->positionFraction = 0;
    voice->c4Speed = sample->c5Speed;
    voice->sampleFlags = sample->flags;
    StartSustainLoop(voice, sample);

    const InstrumentExtras* extras = VoiceExtras(voice);
    if (variant != TRIGGER_DELAYED) {
        // StartMusic writes the channel pans from the application's thread.
        if (extras && SongPlays(PLAY_NEW_NOTE_ACTIONS))
            StartNotePan(voice, extras, sample);
        else if (sample->flags & SAMPLE_PANNED)
            StoreRelaxed(voice->pan, sample->defaultPan);
        ResetEnvelopes(voice);
        if (extras) StartNoteVariations(voice, extras);
    }
    if (variant == TRIGGER_EVENT) {
        voice->volume = sample->defaultVolume;
        voice->baseVolume = sample->defaultVolume;
        voice->period = NoteToPeriod(voice, voice->note);
        voice->basePeriod = voice->period;
        TrackerOf(voice).periodHigh = 0;
    }
    UpdateStep(voice, voice->period);

    if (extras) StartNoteActions(voice, extras);
    voice->restarted = 1;
    StartTrackerNote(voice);
    voice->vibratoPosition &= voice->vibratoResetMask;
    // IT's tremolo runs on across notes.
    if (!SongPlays(PLAY_IT_TREMOLO)) voice->tremoloPosition &= voice->tremoloResetMask;
    StoreRelease(voice->active, 0xFF);
}

}  // namespace tessel
