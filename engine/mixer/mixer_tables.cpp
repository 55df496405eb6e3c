// The lookup tables of the routine families, rebuilt at every mixer start.
#include <cmath>
#include <cstring>

#include "mixer/mixer.h"

namespace tessel {

void BuildMixTables(bool unsigned8)
{
    auto* signedTable = reinterpret_cast<int32_t*>(engine.tables + SIGNED_TABLE_OFFSET);
    auto* unsignedTable = reinterpret_cast<int32_t*>(engine.tables + UNSIGNED_TABLE_OFFSET);
    for (unsigned row = 0; row <= 64; ++row) {
        const int32_t gain = RowGain(row);
        for (unsigned b = 0; b < 256; ++b) {
            signedTable[row * 256 + b] = static_cast<int8_t>(b) * gain;
            unsignedTable[row * 256 + b] = static_cast<int32_t>(b) * gain / 256;
        }
    }

    // Indexed by floor(m / 65536) + 4096: each output value covers two entries.
    uint8_t* clip = engine.tables + CLIP_TABLE_OFFSET;
    const unsigned start = unsigned8 ? 0 : 0x80;
    for (unsigned i = 0; i < CLIP_TABLE_SIZE; ++i) {
        unsigned value = start;
        if (i >= 4352)
            value = start + 255;
        else if (i >= 3840)
            value = start + (i - 3840) / 2;
        clip[i] = static_cast<uint8_t>(value);
    }

    // Row j blends two neighbours with the weight of the top four fraction bits:
    // the pair gives the share of the first value and the rest.
    const double pi = std::acos(-1.0);
    for (unsigned j = 0; j < 16; ++j) {
        const int weight = static_cast<int>(std::lround(32.0 + 32.0 * std::cos(pi * j / 16.0)));
        uint8_t* row = engine.tables + COSINE_TABLE_OFFSET + j * 512;
        for (unsigned b = 0; b < 256; ++b) {
            const int s = static_cast<int8_t>(b);
            const int first = (s * weight) >> 6;
            row[2 * b] = static_cast<uint8_t>(first);
            row[2 * b + 1] = static_cast<uint8_t>(s - first);
        }
    }
}

}  // namespace tessel
