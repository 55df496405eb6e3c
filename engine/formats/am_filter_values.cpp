// The tracker profile's instrument filter values in an AM file ("TRKF"): a
// version byte, a count, then for each instrument that gives an initial
// cutoff or resonance its slot and the two bytes as its file held them.
#include "formats/am_blocks.h"
#include "formats/playback.h"

namespace tessel {
namespace {

constexpr uint8_t FILTER_VALUES_VERSION = 1;

bool GivesFilter(unsigned slot)
{
    return ((engine.trackerSong.filterCutoff[slot] | engine.trackerSong.filterResonance[slot]) & 0x80) != 0;
}

}  // namespace

uint32_t FilterValuesSize()
{
    if (!SongPlays(PLAY_RESONANT_FILTERS)) return 0;
    unsigned count = 0;
    for (unsigned slot = 0; slot < 128; ++slot) count += GivesFilter(slot);
    return count ? 2 + 3 * count : 0;
}

void FilterValuesBytes(uint8_t* out)
{
    out[0] = FILTER_VALUES_VERSION;
    unsigned count = 0;
    for (unsigned slot = 0; slot < 128; ++slot) {
        if (!GivesFilter(slot)) continue;
        uint8_t* entry = out + 2 + 3 * count++;
        entry[0] = static_cast<uint8_t>(slot);
        entry[1] = engine.trackerSong.filterCutoff[slot];
        entry[2] = engine.trackerSong.filterResonance[slot];
    }
    out[1] = static_cast<uint8_t>(count);
}

int ReadFilterValues(const uint8_t* bytes, uint32_t size)
{
    if (size < 2 || bytes[0] != FILTER_VALUES_VERSION || size != 2 + 3u * bytes[1]) return ERR_NO_FORMAT;
    for (unsigned k = 0; k < bytes[1]; ++k)
        if (bytes[2 + 3 * k] >= 128) return ERR_NO_FORMAT;
    for (unsigned k = 0; k < bytes[1]; ++k) {
        const uint8_t* entry = bytes + 2 + 3 * k;
        engine.trackerSong.filterCutoff[entry[0]] = entry[1];
        engine.trackerSong.filterResonance[entry[0]] = entry[2];
    }
    return ENGINE_OK;
}

}  // namespace tessel
