// Timed event blocks: the layout of one event, shared by the player and by every
// code that walks a block without playing it (writers, readers checking a block).
#pragma once

#include <cstdint>

namespace tessel {

// Lead byte: bits 0-5 channel, then these two flags.
constexpr uint8_t EVENT_CONTROL = 0x40;
constexpr uint8_t EVENT_DELAY = 0x80;  // a 16-bit little-endian delay follows; 0 ends the block

enum EventCommand : uint8_t {
    EventSetInstrument = 0,
    EventSetPan = 1,
    EventSetVolume = 2,
    EventNoAction = 3,
    EventPitchOffset = 4,
    EventSetSpeed = 5,
    EventSetTempo = 6,
};

// Argument bytes after a control code. Codes above 6 are not defined: they carry no
// argument, so the byte after the code is read as the next lead byte.
inline uint32_t EventArgumentLength(uint8_t code)
{
    return code == EventPitchOffset ? 2 : code <= EventSetTempo ? 1 : 0;
}

// Offset of the event's body (note byte or control code) from its lead byte.
inline uint32_t EventBodyOffset(uint8_t lead) { return (lead & EVENT_DELAY) ? 3 : 1; }

// True when the event is the end marker: a delay word of 0.
inline bool IsEventBlockEnd(const uint8_t* event)
{
    return (event[0] & EVENT_DELAY) && event[1] == 0 && event[2] == 0;
}

// Bytes of the event that starts at `event`, reading at most `available` bytes;
// 0 when the event does not fit. For the end marker: its lead byte and delay word.
inline uint32_t EventLength(const uint8_t* event, uint32_t available = 0xFFFFFFFFu)
{
    if (available < 1) return 0;
    uint32_t body = EventBodyOffset(event[0]);
    if (available < body) return 0;
    if (body == 3 && event[1] == 0 && event[2] == 0) return 3;
    uint32_t length;
    if (event[0] & EVENT_CONTROL) {
        if (available < body + 1) return 0;
        length = body + 1 + EventArgumentLength(event[body]);
    } else {
        length = body + 2;
    }
    return length <= available ? length : 0;
}

// Length of a whole block up to and including its end marker, walking at most
// `size` bytes; 0 when the block has no end marker inside them.
inline uint32_t EventBlockLength(const uint8_t* block, uint32_t size)
{
    uint32_t offset = 0;
    while (offset < size) {
        uint32_t length = EventLength(block + offset, size - offset);
        if (length == 0) return 0;
        if (IsEventBlockEnd(block + offset)) return offset + length;
        offset += length;
    }
    return 0;
}

}  // namespace tessel
