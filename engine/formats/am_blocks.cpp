#include "formats/am_blocks.h"

namespace tessel {
namespace {

constexpr uint8_t ENTRY_EFFECT = 0x80;
constexpr uint8_t ENTRY_NOTE = 0x40;
constexpr uint8_t ENTRY_VOLUME = 0x20;

constexpr uint8_t EVENT_DELAY = 0x80;
constexpr uint8_t EVENT_CONTROL = 0x40;
constexpr uint8_t EVENT_SET_INSTRUMENT = 0;
constexpr uint8_t EVENT_PITCH_OFFSET = 4;
constexpr uint8_t EVENT_LAST_CODE = 6;

// Argument bytes of a control code. Codes above the last defined one carry none,
// as the player reads them.
uint32_t ControlArgumentLength(uint8_t code)
{
    return code == EVENT_PITCH_OFFSET ? 2 : code <= EVENT_LAST_CODE ? 1 : 0;
}

}  // namespace

uint32_t RowBlockLength(const uint8_t* block, uint32_t size, unsigned channelLimit,
                        uint8_t* used)
{
    if (size < 1) return 0;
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
        if ((descriptor & 0x1F) >= channelLimit) return 0;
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

uint32_t EventBlockLength(const uint8_t* block, uint32_t size, unsigned channelLimit,
                          uint8_t* used)
{
    uint32_t at = 0;
    while (at < size) {
        uint8_t lead = block[at];
        uint32_t body = at + 1;
        if (lead & EVENT_DELAY) {
            if (size - at < 3) return 0;
            if (block[at + 1] == 0 && block[at + 2] == 0) return at + 3;
            body = at + 3;
        }
        if ((lead & 0x3F) >= channelLimit || body >= size) return 0;
        uint32_t end;
        if (lead & EVENT_CONTROL) {
            uint8_t code = block[body];
            end = body + 1 + ControlArgumentLength(code);
            if (end > size) return 0;
            if (code == EVENT_SET_INSTRUMENT && used) used[block[body + 1] & 127] = 1;
        } else {
            end = body + 2;
            if (end > size) return 0;
        }
        at = end;
    }
    return 0;
}

}  // namespace tessel
