// Walking pattern blocks without playing them: the AM writer measures them and
// finds the instruments they use, the AM reader checks what a file delivers.
#pragma once

#include <cstdint>

namespace tessel {

// Bytes of the "PLAY" chunk: the song's profile and the kind of file it was read
// from. Only songs of a profile other than classic carry one.
constexpr uint32_t AM_PLAYBACK_SIZE = 2;

// The "TRKS" chunk: the tracker profile's song values, the initial global volume,
// as many initial channel volumes as the song has channels, and the mix level
// (am_song_values.cpp). Written only where a value differs from full volume. The
// size for the loaded song, 0 for no chunk; the writer fills `out` with that
// many bytes.
constexpr uint32_t AM_SONG_VALUES_MAX = 2 + 64 + 3;
uint32_t SongValuesSize();
void SongValuesBytes(uint8_t* out);
// Takes the chunk's bytes for a song of `channels` channels: ENGINE_OK, or
// ERR_NO_FORMAT where the sizes disagree or a value is out of its range.
int ReadSongValues(const uint8_t* bytes, uint32_t size, unsigned channels);

// The "TRKF" chunk: the initial filter cutoff and resonance of each instrument
// that gives one (am_filter_values.cpp), written only for songs that play
// filters and have such instruments; the same three calls.
constexpr uint32_t AM_FILTER_VALUES_MAX = 2 + 3 * 128;
uint32_t FilterValuesSize();
void FilterValuesBytes(uint8_t* out);
int ReadFilterValues(const uint8_t* bytes, uint32_t size);

// Each walk reads at most `size` bytes and returns the block's length, or 0 when
// the block is malformed within them or names a channel at or above
// `channelLimit`. When `used` is given, the instrument slots the block selects
// are marked in it (128 flags).

// Row-packed: the row count byte, then rows of entries each ended by a 0 byte.
// Second commands are malformed unless `secondCommands` (a classic song holds none).
uint32_t WalkRowBlock(const uint8_t* block, uint32_t size, unsigned channelLimit,
                      uint8_t* used, bool secondCommands);

// Timed events up to and including the end marker (a delay of 0), measured by
// the player's own event lengths.
uint32_t WalkEventBlock(const uint8_t* block, uint32_t size, unsigned channelLimit,
                          uint8_t* used);

}  // namespace tessel
