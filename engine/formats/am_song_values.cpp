// The tracker profile's song values in an AM file ("TRKS"): the initial global
// volume, the channel count and each channel's initial volume; since its
// second version, then the version byte and the mix level.
#include <cstring>

#include "formats/am_blocks.h"
#include "formats/playback.h"

namespace tessel {
namespace {

constexpr uint8_t SONG_VALUES_VERSION = 2;

}  // namespace

uint32_t SongValuesSize()
{
    if (engine.playback.profile == PROFILE_CLASSIC) return 0;
    const TrackerSong& song = engine.trackerSong;
    const unsigned channels = engine.song.channelCount;
    bool full = song.initialGlobalVolume == 128 && song.mixLevel == 64;
    for (unsigned c = 0; c < channels; ++c) full = full && song.channelVolume[c] == 64;
    return full ? 0 : 4 + channels;
}

void SongValuesBytes(uint8_t* out)
{
    const unsigned channels = engine.song.channelCount;
    out[0] = engine.trackerSong.initialGlobalVolume;
    out[1] = static_cast<uint8_t>(channels);
    std::memcpy(out + 2, engine.trackerSong.channelVolume, channels);
    out[2 + channels] = SONG_VALUES_VERSION;
    out[3 + channels] = engine.trackerSong.mixLevel;
}

// A first-version chunk ends after the channel volumes: its song plays at
// full level, as it did when it was written.
int ReadSongValues(const uint8_t* bytes, uint32_t size, unsigned channels)
{
    if (size < 2 || bytes[1] != channels || bytes[0] > 128) return ERR_NO_FORMAT;
    const bool first = size == 2 + channels;
    if (!first && (size != 4 + channels || bytes[2 + channels] != SONG_VALUES_VERSION ||
                   bytes[3 + channels] > 64))
        return ERR_NO_FORMAT;
    for (unsigned c = 0; c < channels; ++c)
        if (bytes[2 + c] > 64) return ERR_NO_FORMAT;
    engine.trackerSong.initialGlobalVolume = bytes[0];
    std::memcpy(engine.trackerSong.channelVolume, bytes + 2, channels);
    StoreRelaxed(engine.trackerSong.mixLevel, first ? uint8_t{64} : bytes[3 + channels]);
    return ENGINE_OK;
}

}  // namespace tessel
