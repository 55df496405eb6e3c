// Walking pattern blocks without playing them: the AM writer measures them and
// finds the instruments they use, the AM reader checks what a file delivers.
#pragma once

#include <cstdint>

namespace tessel {

// Bytes of the "PLAY" chunk: the song's profile and the kind of file it was read
// from. Only songs of a profile other than classic carry one.
constexpr uint32_t AM_PLAYBACK_SIZE = 2;

// Each walk reads at most `size` bytes and returns the block's length, or 0 when
// the block is malformed within them or names a channel at or above
// `channelLimit`. When `used` is given, the instrument slots the block selects
// are marked in it (128 flags).

// Row-packed: the row count byte, then rows of entries each ended by a 0 byte.
uint32_t WalkRowBlock(const uint8_t* block, uint32_t size, unsigned channelLimit,
                      uint8_t* used);

// Timed events up to and including the end marker (a delay of 0), measured by
// the player's own event lengths.
uint32_t WalkEventBlock(const uint8_t* block, uint32_t size, unsigned channelLimit,
                          uint8_t* used);

}  // namespace tessel
