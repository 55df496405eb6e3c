// The envelope pass: volume and pan envelopes of instrument voices, and the fadeout
// of released notes.
#include "sequencer/sequencer.h"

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
    unsigned k = state.point;
    uint16_t t = state.tick;
    if (k > LAST_POINT) return;
    if (t >= envelope.points[k].tick) {
        // The loop is tested before the sustain, so a loop back to the sustain point
        // holds there while the key is down.
        if ((envelope.flags & ENVELOPE_LOOP) && k == envelope.loopEnd &&
            envelope.loopStart <= LAST_POINT) {
            k = envelope.loopStart;
            state.point = static_cast<uint8_t>(k);
            t = envelope.points[k].tick;
            state.tick = t;
        }
        if ((envelope.flags & ENVELOPE_SUSTAIN) && !keyedOff && k == envelope.sustain) return;
        if (k >= envelope.last) return;
        const EnvelopePoint& from = envelope.points[k];
        const EnvelopePoint& to = envelope.points[k + 1];
        int rise = (int{to.value} - int{from.value}) * 256;
        int span = static_cast<int16_t>(to.tick - from.tick);
        state.level = static_cast<uint16_t>(from.value * 256);
        state.slope = static_cast<uint16_t>(span == 0 ? rise : rise / span);
        state.point = static_cast<uint8_t>(k + 1);
    }
    state.level = static_cast<uint16_t>(state.level + state.slope);
    state.tick = static_cast<uint16_t>(t + 1);
}

}  // namespace

void RunEnvelopes()
{
    unsigned count = engine.effectVoiceCount + engine.song.channelCount;
    if (count > VOICE_COUNT) count = VOICE_COUNT;
    for (unsigned slot = 0; slot < count; ++slot) {
        VoiceRecord* voice = &engine.voices[slot];
        if (voice->instrument >= 128) continue;
        const InstrumentRecord* instrument = engine.song.instrumentTable[voice->instrument];
        if (instrument == nullptr) continue;
        bool keyedOff = voice->note == KEY_OFF;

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
        if (!(volume.flags & ENVELOPE_ON)) voice->volumeEnvelope = 0;
        // The fade only ever falls: a fadeout larger than the level ends it at 0.
        voice->fadeVolume = voice->fadeVolume > instrument->fadeout
                                ? static_cast<uint16_t>(voice->fadeVolume - instrument->fadeout)
                                : 0;
    }
}

}  // namespace tessel
