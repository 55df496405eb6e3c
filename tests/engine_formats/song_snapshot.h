// Test helpers: the length of a stored row-packed pattern, and the whole loaded
// song as bytes, to compare two loads.
#pragma once

#include <cstring>
#include <vector>

#include "sequencer/rows.h"
#include "tessel/engine.h"

// Walks the block, since its length is stored nowhere in it. For {0, 0x82, 5, 1, 0} the one row
// has an entry of two data bytes, and its terminator at index 4 makes the length 5. There is no
// bound on the walk, so the block must be well formed.
inline size_t PatternLength(const uint8_t* block)
{
    unsigned rows = block[0] + 1u;
    size_t at = 1;
    for (unsigned r = 0; r < rows; ++r) {
        while (block[at]) {
            uint8_t d = block[at++];
            at += tessel::RowEntryDataLength(d);
        }
        ++at;
    }
    return at;
}

// The pattern must be present in the table.
inline std::vector<uint8_t> PatternBytes(unsigned number)
{
    const uint8_t* block = tessel::engine.song.patternTable[number];
    return std::vector<uint8_t>(block, block + PatternLength(block));
}

// Pieces are appended in a fixed order, with addresses blanked, so equal songs give equal bytes
// wherever their memory lies.
inline std::vector<uint8_t> SongSnapshot()
{
    using namespace tessel;
    const SongHeader& song = engine.song;
    std::vector<uint8_t> out;
    auto put = [&out](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    put(song.songName, sizeof song.songName);
    uint8_t scalars[] = {song.lastOrder,   song.globalVolume, song.channelCount,
                         song.initialSpeed, song.initialTempo, song.songFlags};
    put(scalars, sizeof scalars);
    put(song.channelPan, sizeof song.channelPan);
    put(song.orderList, sizeof song.orderList);
    for (unsigned p = 0; p < 256; ++p) {
        if (!song.patternTable[p]) continue;
        // The number goes in too, so the same pattern in another slot makes a difference.
        out.push_back(static_cast<uint8_t>(p));
        std::vector<uint8_t> bytes = PatternBytes(p);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    for (InstrumentRecord* instrument : song.instrumentTable) {
        if (!instrument) continue;
        std::vector<uint8_t> record(reinterpret_cast<uint8_t*>(instrument),
                                    reinterpret_cast<uint8_t*>(instrument) + 8 + instrument->recordSize);
        for (unsigned s = 0; s < instrument->sampleCount; ++s) {
            SampleRecord* sample = InstrumentSample(instrument, s);
            // Clears the data pointer, the last 8 bytes of the 64-byte sample record, in the copy
            // only.
            std::memset(record.data() + INSTRUMENT_HEADER_SIZE + 64 * s + 56, 0, 8);
            if (!sample->data) continue;
            size_t width = (sample->flags & SAMPLE_16BIT) ? 2 : 1;
            // Stored data runs 31 values past the length, and a ping-pong loop adds its own length
            // again: length 100 with a loop from 20 to 60 gives 171 values.
            size_t values = size_t{sample->length} + 31;
            if (sample->flags & SAMPLE_PINGPONG) values += sample->loopEnd - sample->loopStart;
            put(sample->data, values * width);
        }
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}
