/*
 * Measures a pattern block by stepping from entry to entry, in either of the two layouts, and
 * marks on the way the instruments it selects. Both walks return 0 at the first entry that does
 * not fit in the bytes left or names a channel out of range. Marks made before such a failure stay
 * in the caller's array.
 */
#include "formats/am_blocks.h"

#include "sequencer/events.h"
#include "sequencer/rows.h"

namespace tessel {
namespace {

constexpr uint8_t ENTRY_EFFECT = 0x80;
constexpr uint8_t ENTRY_NOTE = 0x40;
constexpr uint8_t ENTRY_VOLUME = 0x20;

}  // namespace

uint32_t WalkRowBlock(const uint8_t* block, uint32_t size, unsigned channelLimit,
                      uint8_t* used, bool secondCommands)
{
    if (size < 1) return 0;
    // Stored as rows minus one: 0 means one row, 255 means 256.
    uint32_t rows = block[0] + 1u;
    uint32_t at = 1;
    while (rows) {
        if (at >= size) return 0;
        uint8_t descriptor = block[at];
        if (descriptor == 0) {
            ++at;
            --rows;
            continue;
        }
        if (descriptor == ROW_SECOND_COMMAND) {
            if (!secondCommands || ROW_SECOND_COMMAND_SIZE > size - at || block[at + 1] >= channelLimit)
                return 0;
            at += ROW_SECOND_COMMAND_SIZE;
            continue;
        }
        if ((descriptor & 0x1F) >= channelLimit) return 0;
        // With 0xE3 (channel 3, all three parts) the entry takes 1 + 2 + 2 + 1 = 6 bytes and its
        // instrument byte sits at offset 3, behind the effect.
        uint32_t instrumentAt = at + 1 + ((descriptor & ENTRY_EFFECT) ? 2 : 0);
        uint32_t entry = 1 + ((descriptor & ENTRY_EFFECT) ? 2 : 0) +
                         ((descriptor & ENTRY_NOTE) ? 2 : 0) + ((descriptor & ENTRY_VOLUME) ? 1 : 0);
        if (entry > size - at) return 0;
        if ((descriptor & ENTRY_NOTE) && used && block[instrumentAt] != 0)
            used[(block[instrumentAt] - 1) & 127] = 1;
        at += entry;
    }
    return at;
}

uint32_t WalkEventBlock(const uint8_t* block, uint32_t size, unsigned channelLimit,
                        uint8_t* used)
{
    uint32_t at = 0;
    while (at < size) {
        const uint8_t* event = block + at;
        uint32_t length = EventLength(event, size - at);
        if (length == 0) return 0;
        // Tested before the channel, so the end marker's first byte is not held to the limit.
        if (IsEventBlockEnd(event)) return at + length;
        if ((event[0] & 0x3F) >= channelLimit) return 0;
        const uint8_t* body = event + EventBodyOffset(event[0]);
        if ((event[0] & EVENT_CONTROL) && body[0] == EventSetInstrument && used)
            used[body[1] & 127] = 1;
        at += length;
    }
    return 0;
}

}  // namespace tessel
