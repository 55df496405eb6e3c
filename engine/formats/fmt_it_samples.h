// IT samples: the 80-byte sample header into a sample record, and the data,
// plain or compressed (8 or 16 bit, with single or double delta coding).
#pragma once

#include <cstdint>

#include "tessel/engine.h"

namespace tessel {

constexpr uint32_t IT_SAMPLE_HEADER_SIZE = 80;

// Fills `sample` from the header `h` and reads its data from base + the header's
// data offset. A sample whose data lies outside the stream stays empty.
// ENGINE_OK or ERR_NO_SAMPLE_MEMORY.
int LoadItSample(SampleRecord* sample, const uint8_t* h, void* stream, uint32_t base);

// Decodes one compressed block of `size` bytes into at most `count` values of 1 or
// 2 bytes (little-endian) at `out`. Returns the values decoded: fewer than `count`
// when the block's bits run out or it is corrupt.
uint32_t DecodeItBlock(const uint8_t* packed, uint32_t size, uint8_t* out, uint32_t count,
                       bool wide, bool doubleDelta);

}  // namespace tessel
