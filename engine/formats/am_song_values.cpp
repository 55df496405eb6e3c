// The tracker profile's song values in an AM file ("TRKS"): the initial global
// volume, the channel count and each channel's initial volume; since its
// second version, then the version byte and the mix level; since its third,
// then whether an IT song plays its tracker's older effects.
#include <cstring>

#include "formats/am_blocks.h"
#include "formats/playback.h"

namespace tessel {
namespace {

constexpr uint8_t SONG_VALUES_VERSION = 3;

}  // namespace

uint32_t SongValuesSize()
{
    if (engine.playback.profile == PROFILE_CLASSIC) return 0;
    const TrackerSong& song = engine.trackerSong;
    const unsigned channels = engine.song.channelCount;
    bool full = song.initialGlobalVolume == 128 && song.mixLevel == 64 && song.itOldEffects == 0;
    for (unsigned c = 0; c < channels; ++c) full = full && song.channelVolume[c] == 64;
    return full ? 0 : 5 + channels;
}

void SongValuesBytes(uint8_t* out)
{
    const unsigned channels = engine.song.channelCount;
    out[0] = engine.trackerSong.initialGlobalVolume;
    out[1] = static_cast<uint8_t>(channels);
    std::memcpy(out + 2, engine.trackerSong.channelVolume, channels);
    out[2 + channels] = SONG_VALUES_VERSION;
    out[3 + channels] = engine.trackerSong.mixLevel;
    out[4 + channels] = engine.trackerSong.itOldEffects;
}

// A first-version chunk ends after the channel volumes: its song plays at
// full level, as it did when it was written; a second-version one with the
// newer IT effects.
int ReadSongValues(const uint8_t* bytes, uint32_t size, unsigned channels)
{
    if (size < 2 || bytes[1] != channels || bytes[0] > 128) return ERR_NO_FORMAT;
    const bool first = size == 2 + channels;
    const uint8_t version = first ? 1 : size > 2 + channels ? bytes[2 + channels] : 0;
    const bool sized = (version == 2 && size == 4 + channels) || (version == 3 && size == 5 + channels);
    if (!first && (!sized || bytes[3 + channels] > 64 || (version == 3 && bytes[4 + channels] > 1)))
        return ERR_NO_FORMAT;
    for (unsigned c = 0; c < channels; ++c)
        if (bytes[2 + c] > 64) return ERR_NO_FORMAT;
    engine.trackerSong.initialGlobalVolume = bytes[0];
    std::memcpy(engine.trackerSong.channelVolume, bytes + 2, channels);
    StoreRelaxed(engine.trackerSong.mixLevel, first ? uint8_t{64} : bytes[3 + channels]);
    engine.trackerSong.itOldEffects = version == 3 ? bytes[4 + channels] : 0;
    return ENGINE_OK;
}

}  // namespace tessel
