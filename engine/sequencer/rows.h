// Row-packed pattern blocks: the layout of one entry, shared by the player and by
// every code that walks a block without playing it.
#pragma once

#include <cstdint>

namespace tessel {

// Descriptor byte: bits 0-4 channel, then these three flags.
constexpr uint8_t ROW_VOLUME = 0x20;      // volume byte follows
constexpr uint8_t ROW_NOTE = 0x40;        // instrument byte and note byte follow
constexpr uint8_t ROW_EFFECT = 0x80;      // effect parameter and effect number follow

// A cell's second command: this marker byte, then the channel byte, the effect
// parameter and the effect number. It stands before the channel's own entry in
// its row and plays beside that entry's effect on the same ticks. A descriptor
// never has this value, since a channel's entry always sets one of the flags.
constexpr uint8_t ROW_SECOND_COMMAND = 0x01;
constexpr uint32_t ROW_SECOND_COMMAND_SIZE = 4;

// Volume bytes VOLUME_COLUMN_PAN .. VOLUME_COLUMN_PAN + 64 set the channel's pan
// instead, in songs that play with that switch.
constexpr uint8_t VOLUME_COLUMN_PAN = 128;

// Bytes that follow a descriptor.
inline uint32_t RowEntryDataLength(uint8_t descriptor)
{
    if (descriptor == ROW_SECOND_COMMAND) return ROW_SECOND_COMMAND_SIZE - 1;
    return ((descriptor & ROW_EFFECT) ? 2 : 0) + ((descriptor & ROW_NOTE) ? 2 : 0) +
           ((descriptor & ROW_VOLUME) ? 1 : 0);
}

// Length of a well-formed block (byte 0 the last row, then that many rows plus one,
// each ended by a 0 byte) within `size` bytes; 0 when the rows do not fit.
inline uint32_t RowBlockLength(const uint8_t* block, uint32_t size)
{
    if (size < 1) return 0;
    uint32_t rows = block[0] + 1u;
    uint32_t offset = 1;
    while (rows > 0) {
        if (offset >= size) return 0;
        uint8_t descriptor = block[offset++];
        if (descriptor == 0) {
            --rows;
            continue;
        }
        offset += RowEntryDataLength(descriptor);
    }
    return offset <= size ? offset : 0;
}

}  // namespace tessel
