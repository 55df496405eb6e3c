// The tracker profile's instrument extras: allocation beside the instrument
// table, range checks, and their release with the song's tables.
#include "formats/extras.h"

#include <cstring>

#include "core/atomics.h"

namespace tessel {
namespace {

// Pulls an index past the end back to the last point: 9 of 5 points becomes 4. The count must not
// be 0, or count - 1 would wrap to 255.
uint8_t Below(uint8_t index, unsigned count)
{
    return static_cast<uint8_t>(index < count ? index : count - 1);
}

// The count is limited first because the index limits below depend on it. An empty envelope loses
// all its flags and returns before Below could be given a count of 0.
void ClampEnvelope(ExtraEnvelope* envelope)
{
    if (envelope->count > EXTRA_ENVELOPE_POINTS) envelope->count = EXTRA_ENVELOPE_POINTS;
    for (EnvelopePoint& point : envelope->points)
        if (point.value > 64) point.value = 64;
    if (envelope->count == 0) {
        envelope->flags = 0;
        return;
    }
    unsigned count = envelope->count;
    envelope->loopStart = Below(envelope->loopStart, count);
    envelope->loopEnd = Below(envelope->loopEnd, count);
    envelope->sustainStart = Below(envelope->sustainStart, count);
    envelope->sustainEnd = Below(envelope->sustainEnd, count);
    // A loop that ends before it starts would run backwards: it is no loop.
    if (envelope->loopEnd < envelope->loopStart) envelope->flags &= ~XENV_LOOP;
    // Equal ends are kept: a sustain held on a single point is valid.
    if (envelope->sustainEnd < envelope->sustainStart) envelope->flags &= ~XENV_SUSTAIN;
}

}  // namespace

// Replaces whatever the slot held. The old record goes before the new one is allocated, so a
// failed allocation leaves the slot empty. The table keeps the new record; the returned pointer is
// for filling it in.
InstrumentExtras* NewInstrumentExtras(unsigned slot, unsigned sampleCount)
{
    if (slot >= 128 || sampleCount > 255) return nullptr;
    DetachedExtras old{};
    DetachExtras(&old, static_cast<int>(slot));
    FreeDetachedExtras(&old);  // loaders run while no render reads the song's records
    uint32_t size = ExtrasSize(sampleCount);
    auto* extras = static_cast<InstrumentExtras*>(engine.hooks.allocate(size));
    if (!extras) return nullptr;
    std::memset(static_cast<void*>(extras), 0, size);
    extras->slot = static_cast<uint8_t>(slot);
    extras->sampleCount = static_cast<uint8_t>(sampleCount);
    extras->globalVolume = 128;
    for (unsigned k = 0; k < sampleCount; ++k) ExtrasSample(extras, k)->globalVolume = 64;
    // Stored last, with release order, so that a reader who acquires the pointer finds the sizes
    // and default volumes already written.
    StoreRelease(engine.instrumentExtras[slot], extras);
    return extras;
}

// Brings values into the ranges the tracker profile uses. Too large a volume, depth or rate drops
// to its maximum, while an unknown kind falls back to a default, since the nearest valid number
// would mean something unrelated.
void ClampExtras(InstrumentExtras* extras)
{
    if (extras->globalVolume > 128) extras->globalVolume = 128;
    if (extras->fadeRule > FADE_AFTER_ENVELOPE) extras->fadeRule = FADE_AT_KEY_OFF;
    ClampEnvelope(&extras->volume);
    ClampEnvelope(&extras->pan);
    ClampEnvelope(&extras->pitch);
    InstrumentNotes& notes = extras->notes;
    if (notes.newNoteAction > NNA_NOTE_FADE) notes.newNoteAction = NNA_CUT;
    if (notes.duplicateCheck > DUPLICATE_INSTRUMENT) notes.duplicateCheck = DUPLICATE_OFF;
    if (notes.duplicateAction > DUPLICATE_NOTE_FADE) notes.duplicateAction = DUPLICATE_CUT;
    if ((notes.pan & ~NOTE_PAN_ON) > 64) notes.pan = NOTE_PAN_ON | 64;
    // Out of range means no separation, not the nearest limit: 40 becomes 0, not 32.
    if (notes.pitchPanSeparation < -32 || notes.pitchPanSeparation > 32) notes.pitchPanSeparation = 0;
    if (notes.pitchPanCentre > 119) notes.pitchPanCentre = 60;
    if (notes.randomVolume > 100) notes.randomVolume = 100;
    if (notes.randomPan > 64) notes.randomPan = 64;
    for (unsigned k = 0; k < extras->sampleCount; ++k) {
        SampleExtras* sample = ExtrasSample(extras, k);
        if (sample->globalVolume > 64) sample->globalVolume = 64;
        if (sample->vibratoWaveform > WAVE_RANDOM) sample->vibratoWaveform = WAVE_SINE;
        if (sample->vibratoSweepKind > SWEEP_RATE) sample->vibratoSweepKind = SWEEP_TICKS;
        if (sample->vibratoDepth > 64) sample->vibratoDepth = 64;
        if (sample->vibratoRate > 64) sample->vibratoRate = 64;
        // Stricter than the envelopes: equal ends span no sample frames, so they also switch the
        // sustain loop off.
        if (sample->sustainEnd <= sample->sustainStart) sample->sustainFlags = 0;
    }
}

// Any nonzero byte counts as an action, so the record has to start out zeroed, as
// NewInstrumentExtras leaves it.
bool HasNoteActions(const InstrumentNotes& notes)
{
    static const InstrumentNotes none{};
    return std::memcmp(&notes, &none, sizeof notes) != 0;
}

// A negative slot takes the whole table. Records are only unlinked and appended to the list, which
// must start with a count of 0; freeing is a separate step, so a caller can wait for renders in
// between.
void DetachExtras(DetachedExtras* detached, int slot)
{
    for (unsigned k = 0; k < 128; ++k) {
        if (slot >= 0 && k != static_cast<unsigned>(slot)) continue;
        InstrumentExtras* extras = engine.instrumentExtras[k];
        if (!extras) continue;
        StoreRelease(engine.instrumentExtras[k], nullptr);
        detached->records[detached->count++] = extras;
    }
}

void FreeDetachedExtras(DetachedExtras* detached)
{
    for (unsigned k = 0; k < detached->count; ++k) engine.hooks.release(detached->records[k]);
    // Makes a second call on the same list harmless.
    detached->count = 0;
}

}  // namespace tessel
