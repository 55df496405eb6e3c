// The tracker profile's song values in an AM file ("TRKS").
#include <cstring>

#include "formats/am_blocks.h"
#include "formats/playback.h"

namespace tessel {

uint32_t SongValuesSize()
{
    // A classic song gets no chunk, whatever its volumes.
    if (engine.playback.profile == PROFILE_CLASSIC) return 0;
    const TrackerSong& song = engine.trackerSong;
    const unsigned channels = engine.song.channelCount;
    bool full = song.initialGlobalVolume == 128;
    for (unsigned c = 0; c < channels; ++c) full = full && song.channelVolume[c] == 64;
    // One channel at 40 in a song of eight gives 10 bytes: global volume, channel count, eight
    // volumes.
    return full ? 0 : 2 + channels;
}

void SongValuesBytes(uint8_t* out)
{
    const unsigned channels = engine.song.channelCount;
    out[0] = engine.trackerSong.initialGlobalVolume;
    out[1] = static_cast<uint8_t>(channels);
    std::memcpy(out + 2, engine.trackerSong.channelVolume, channels);
}

int ReadSongValues(const uint8_t* bytes, uint32_t size, unsigned channels)
{
    // The size test comes first because bytes[1] exists only from two bytes up.
    if (size < 2 || bytes[1] != channels || size != 2 + channels || bytes[0] > 128) return ERR_NO_FORMAT;
    // Every volume is checked before anything is stored, so a refused chunk leaves the song's
    // values as they were.
    for (unsigned c = 0; c < channels; ++c)
        if (bytes[2 + c] > 64) return ERR_NO_FORMAT;
    engine.trackerSong.initialGlobalVolume = bytes[0];
    std::memcpy(engine.trackerSong.channelVolume, bytes + 2, channels);
    return ENGINE_OK;
}

}  // namespace tessel
