// Freeing the song model. The output's timer thread may be ticking and mixing
// meanwhile: records leave their tables first, the voices that play them stop,
// and only once no render can still read them are they freed.
#include "formats/song.h"

#include <cstring>

#include "core/atomics.h"
#include "core/render_gate.h"
#include "formats/extras.h"

namespace tessel {

namespace {

struct Detached {
    uint8_t* patterns[256];
    InstrumentRecord* instruments[128];
    unsigned patternCount;
    unsigned instrumentCount;
};

bool IsInstrument(const InstrumentRecord* instrument)
{
    return instrument && std::memcmp(instrument->magic, "INST", 4) == 0;
}

bool Holds(const InstrumentRecord* instrument, const SampleRecord* sample)
{
    const auto* start = reinterpret_cast<const uint8_t*>(instrument);
    const auto* at = reinterpret_cast<const uint8_t*>(sample);
    return at >= start && at < start + INSTRUMENT_HEADER_SIZE + SAMPLE_RECORD_SIZE * instrument->sampleCount;
}

// Music voices, and effect voices started on a note of one of the records.
bool PlaysDetached(const VoiceRecord& voice, unsigned slot, const void* context)
{
    if (slot >= engine.effectVoiceCount)
        return true;
    const auto& detached = *static_cast<const Detached*>(context);
    for (unsigned i = 0; i < detached.instrumentCount; ++i)
        if (Holds(detached.instruments[i], voice.sample))
            return true;
    return false;
}

void ReleaseInstrument(InstrumentRecord* instrument)
{
    for (unsigned i = 0; i < instrument->sampleCount; ++i) {
        SampleRecord* sample = InstrumentSample(instrument, i);
        engine.hooks.release(sample->data);
        sample->data = nullptr;
    }
    engine.hooks.release(instrument);
}

void ReleaseDetached(Detached& detached)
{
    // An effect voice keeps its instrument number after it ends; the tick's
    // envelope pass must not follow it into the next song's table as it loads.
    for (unsigned slot = 0; slot < engine.effectVoiceCount && slot < VOICE_COUNT; ++slot)
        if (PlaysDetached(engine.voices[slot], slot, &detached))
            StoreRelaxed(engine.voices[slot].instrument, NO_INSTRUMENT);
    StopVoicesAndWait(PlaysDetached, &detached);
    for (unsigned i = 0; i < detached.patternCount; ++i)
        engine.hooks.release(detached.patterns[i]);
    for (unsigned i = 0; i < detached.instrumentCount; ++i)
        ReleaseInstrument(detached.instruments[i]);
}

}  // namespace

void FreeInstrument(InstrumentRecord* instrument)
{
    Detached detached{};
    DetachedExtras extras{};
    for (InstrumentRecord*& entry : engine.song.instrumentTable) {
        if (entry != instrument) continue;
        StoreRelease(entry, nullptr);
        DetachExtras(&extras, static_cast<int>(&entry - engine.song.instrumentTable));
    }
    detached.instruments[detached.instrumentCount++] = instrument;
    ReleaseDetached(detached);
    FreeDetachedExtras(&extras);
}

void FreeSongTables()
{
    SongHeader& song = engine.song;
    Detached detached{};
    for (uint8_t*& pattern : song.patternTable) {
        if (!pattern) continue;
        detached.patterns[detached.patternCount++] = pattern;
        StoreRelease(pattern, nullptr);
    }
    for (InstrumentRecord*& instrument : song.instrumentTable) {
        if (!IsInstrument(instrument)) continue;
        detached.instruments[detached.instrumentCount++] = instrument;
        StoreRelease(instrument, nullptr);
    }
    DetachedExtras extras{};
    DetachExtras(&extras);
    ReleaseDetached(detached);
    FreeDetachedExtras(&extras);
}

int ReleaseSong()
{
    // The render the stream callback runs in still reads the song.
    if (InsideRender()) return ERR_BUSY;
    int result = StopMusic();
    if (result != ENGINE_OK) return result;
    // With no channels no tick looks at a music voice or an instrument; once
    // every tick that saw the song playing or its channels has ended, nothing
    // reads what is freed.
    StoreRelaxed(engine.song.channelCount, 0);
    PublishToRenders();
    // A StartMusic from the stream callback of a render that read the song
    // before the release may have set playing again; later renders find no
    // song, so this stop is the last word.
    StoreRelease(engine.playing, 0);
    FreeSongTables();
    return ENGINE_OK;
}

}  // namespace tessel
