// The envelope pass: volume and pan envelopes of instrument voices, and the fadeout
// of released notes.
#include "core/atomics.h"
#include "sequencer/new_note_actions.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker_instruments.h"

namespace tessel {

namespace {

constexpr unsigned ENVELOPE_ON = 1;
constexpr unsigned ENVELOPE_SUSTAIN = 2;
constexpr unsigned ENVELOPE_LOOP = 4;
constexpr unsigned LAST_POINT = 9;  // the record holds ten points

// One envelope of an instrument: its points and the nibbles that describe it.
struct Envelope {
    const EnvelopePoint* points;
    unsigned flags, last, sustain, loopStart, loopEnd;
};

// The voice fields of one envelope.
struct EnvelopeState {
    uint16_t& level;
    uint16_t& slope;
    uint16_t& tick;
    uint8_t& point;
};

Envelope EnvelopeOf(const InstrumentRecord* instrument, unsigned shift)
{
    auto nibble = [shift](uint8_t byte) { return (byte >> shift) & 15u; };
    Envelope envelope{shift ? instrument->panEnvelope : instrument->volumeEnvelope,
                      nibble(instrument->envelopeFlags),
                      nibble(instrument->envelopeLast),
                      nibble(instrument->envelopeSustain),
                      nibble(instrument->envelopeLoopStart),
                      nibble(instrument->envelopeLoopEnd)};
    // A last-point index copied from a file may name a point the record does not
    // hold; the envelope then ends at the last point it has.
    if (envelope.last > LAST_POINT) envelope.last = LAST_POINT;
    return envelope;
}

void StepEnvelope(const Envelope& envelope, EnvelopeState state, bool keyedOff)
{
    unsigned k = LoadRelaxed(state.point);
    uint16_t t = LoadRelaxed(state.tick);
    if (k > LAST_POINT) return;
    if (t >= envelope.points[k].tick) {
        // The loop is tested before the sustain, so a loop back to the sustain point
        // holds there while the key is down.
        if ((envelope.flags & ENVELOPE_LOOP) && k == envelope.loopEnd &&
            envelope.loopStart <= LAST_POINT) {
            k = envelope.loopStart;
            StoreRelaxed(state.point, k);
            t = envelope.points[k].tick;
            StoreRelaxed(state.tick, t);
        }
        if ((envelope.flags & ENVELOPE_SUSTAIN) && !keyedOff && k == envelope.sustain) return;
        if (k >= envelope.last) return;
        const EnvelopePoint& from = envelope.points[k];
        const EnvelopePoint& to = envelope.points[k + 1];
        int rise = (int{to.value} - int{from.value}) * 256;
        int span = static_cast<int16_t>(to.tick - from.tick);
        StoreRelaxed(state.level, from.value * 256);
        StoreRelaxed(state.slope, span == 0 ? rise : rise / span);
        StoreRelaxed(state.point, k + 1);
    }
    StoreRelaxed(state.level, LoadRelaxed(state.level) + LoadRelaxed(state.slope));
    StoreRelaxed(state.tick, t + 1);
}

}  // namespace

void RunEnvelopes()
{
    const unsigned count = SongVoiceSlots();
    const unsigned past = PastVoicesStart();
    for (unsigned slot = 0; slot < count; ++slot) {
        VoiceRecord* voice = &engine.voices[slot];
        // Past the channels only the notes still sounding.
        if (slot >= past && LoadRelaxed(voice->active) == 0) continue;
        // The note calls of the application's thread write these on effect voices.
        const uint8_t index = LoadRelaxed(voice->instrument);
        if (index >= 128) continue;
        // A release clears the entry while ticks run.
        const InstrumentRecord* instrument = LoadAcquire(engine.song.instrumentTable[index]);
        if (instrument == nullptr) continue;
        if (InstrumentExtras* extras = VoiceExtras(voice)) {
            RunTrackerEnvelopes(slot, extras);
            continue;
        }
        bool keyedOff = LoadRelaxed(voice->note) == KEY_OFF;

        Envelope volume = EnvelopeOf(instrument, 0);
        if (volume.flags & ENVELOPE_ON)
            StepEnvelope(volume,
                         {voice->volumeEnvelope, voice->volumeEnvelopeSlope,
                          voice->volumeEnvelopeTick, voice->volumeEnvelopePoint},
                         keyedOff);
        Envelope pan = EnvelopeOf(instrument, 4);
        if (pan.flags & ENVELOPE_ON)
            StepEnvelope(pan,
                         {voice->panEnvelope, voice->panEnvelopeSlope, voice->panEnvelopeTick,
                          voice->panEnvelopePoint},
                         keyedOff);

        if (!keyedOff) continue;
        // Without a volume envelope a released note is silent at once.
        if (!(volume.flags & ENVELOPE_ON)) StoreRelaxed(voice->volumeEnvelope, 0);
        // The fade only ever falls: a fadeout larger than the level ends it at 0.
        const uint16_t fade = LoadRelaxed(voice->fadeVolume);
        StoreRelaxed(voice->fadeVolume, fade > instrument->fadeout ? fade - instrument->fadeout : 0);
    }
}

}  // namespace tessel
