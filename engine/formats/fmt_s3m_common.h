// What the S3M, IT and XM readers share: reads at file offsets counted from the
// module's start, a bounded cursor over packed pattern bytes, and the mapping of
// the S3M command letters (which IT uses too) to internal effects.
#pragma once

#include <cstdint>

#include "formats/loader.h"

namespace tessel {

// Seeks to base + offset; false when that lies outside what the stream can reach.
bool SeekFromBase(void* stream, uint32_t base, uint64_t offset);

// Reads `size` bytes at base + offset; a seek that fails or a short read leaves
// zeros. Returns the bytes read.
uint32_t ReadAt(void* stream, uint32_t base, uint64_t offset, uint8_t* buffer, uint32_t size);

// Packed pattern bytes: reading past the end gives zeros, which end rows, so a
// truncated pattern decodes into empty rows and never reads outside its buffer.
struct ByteCursor {
    const uint8_t* data;
    uint32_t size;
    uint32_t position;
};

inline uint8_t NextByte(ByteCursor* cursor)
{
    return cursor->position < cursor->size ? cursor->data[cursor->position++] : 0;
}

// Command letters by number (A = 1 ... Z = 26).
constexpr unsigned CMD_A = 1, CMD_D = 4, CMD_E = 5, CMD_F = 6, CMD_G = 7, CMD_I = 9, CMD_K = 11, CMD_L = 12,
                   CMD_P = 16, CMD_Q = 17, CMD_S = 19, CMD_T = 20, CMD_U = 21, CMD_Z = 26;

struct MappedEffect {
    uint8_t effect;
    uint8_t param;
};

// The internal effect of an S3M command; {0, 0} stands for no effect. The caller
// has already replaced a zero parameter from its memory. `itRules` keeps U as IT's
// own fine vibrato where the song plays it, and drops it elsewhere.
MappedEffect MapS3mCommand(unsigned command, unsigned param, bool itRules);

// Envelope point indices are kept inside the 10 points an instrument record holds.
inline uint8_t EnvelopeIndex(unsigned index)
{
    return static_cast<uint8_t>(index < 9 ? index : 9);
}

// Instrument bytes name one of the 128 slots; anything beyond is no instrument.
inline unsigned InstrumentByte(unsigned instrument)
{
    return instrument <= 128 ? instrument : 0;
}

}  // namespace tessel
