/*
 * Resets a song image to an empty song and handles the instrument header fields that take more
 * than a plain byte access. The helpers work on raw header bytes through the Le16 and Le32
 * accessors, so results do not depend on the host's byte order. ClearSongImage frees the sample
 * blocks first, since the image owns them.
 */
#include "song_image.h"

#include <cstdlib>
#include <cstring>

namespace tessel::songmerge {

// The two flags double the size independently: a length of 1,000 with both set gives 4,000 bytes.
uint64_t SampleDataSize(const uint8_t* instrument) {
    uint64_t size = GetLe32(instrument + INS_LENGTH);
    if (instrument[INS_FLAGS] & INS_FLAG_STEREO) size *= 2;
    if (instrument[INS_FLAGS] & INS_FLAG_16BIT) size *= 2;
    return size;
}

bool HasSampleData(const SongImage* song, int instrument) {
    return GetLe32(song->instruments[instrument] + INS_LENGTH) != 0 && song->sampleData[instrument] != nullptr;
}

// The high byte comes first, then a little-endian word: paragraph 0x012345 is stored as 01 45 23.
uint32_t GetSamplePosition(const uint8_t* instrument) {
    return (static_cast<uint32_t>(instrument[INS_SAMPLE_POSITION]) << 16) |
           GetLe16(instrument + INS_SAMPLE_POSITION + 1);
}

void SetSamplePosition(uint8_t* instrument, uint32_t paragraph) {
    instrument[INS_SAMPLE_POSITION] = static_cast<uint8_t>(paragraph >> 16);
    PutLe16(instrument + INS_SAMPLE_POSITION + 1, paragraph);
}

// Each sampleData entry must be null or a malloc'ed block on entry, so a newly allocated image has
// to be zeroed before its first call.
void ClearSongImage(SongImage* song) {
    if (!song) return;
    for (uint8_t*& block : song->sampleData) {
        free(block);
        block = nullptr;
    }

    memset(song->header, 0, sizeof song->header);
    memcpy(song->header + HDR_NAME, "Untitled", 8);
    song->header[HDR_END_OF_TEXT] = 26;
    song->header[HDR_TYPE] = kSongType;
    PutLe16(song->header + HDR_FLAGS, 64);
    PutLe16(song->header + HDR_TRACKER, 0x1320);
    PutLe16(song->header + HDR_SAMPLE_FORMAT, 2);
    memcpy(song->header + HDR_SIGNATURE, "SCRM", 4);
    song->header[HDR_GLOBAL_VOLUME] = 64;
    song->header[HDR_SPEED] = 5;
    song->header[HDR_TEMPO] = 140;
    song->header[HDR_MASTER_VOLUME] = 175;
    song->header[HDR_CLICK_REMOVAL] = 16;
    song->header[HDR_PAN_FLAG] = kPanTablePresent;
    memset(song->header + HDR_CHANNELS, 255, kChannels);

    memset(song->orders, kOrderEnd, sizeof song->orders);
    memset(song->instruments, 0, sizeof song->instruments);
    for (uint8_t* pattern : song->patterns) {
        PutLe16(pattern, 0);
        memset(pattern + 2, kNothing, kPatternSize - 2);
    }
    memset(song->channelPans, 0, sizeof song->channelPans);
}

}  // namespace tessel::songmerge
