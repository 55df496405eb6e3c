#include "formats/song.h"

#include <cstring>

namespace tessel {

void FreeInstrument(InstrumentRecord* instrument)
{
    for (unsigned i = 0; i < instrument->sampleCount; ++i) {
        SampleRecord* sample = InstrumentSample(instrument, i);
        engine.hooks.release(sample->data);
        sample->data = nullptr;
    }
    engine.hooks.release(instrument);
}

void FreeSongTables()
{
    SongHeader& song = engine.song;
    for (uint8_t*& pattern : song.patternTable) {
        if (!pattern) continue;
        engine.hooks.release(pattern);
        pattern = nullptr;
    }
    for (InstrumentRecord*& instrument : song.instrumentTable) {
        if (!instrument || std::memcmp(instrument->magic, "INST", 4) != 0) continue;
        FreeInstrument(instrument);
        instrument = nullptr;
    }
}

int ReleaseSong()
{
    int result = StopMusic();
    if (result != ENGINE_OK) return result;
    FreeSongTables();
    engine.song.channelCount = 0;
    return ENGINE_OK;
}

}  // namespace tessel
