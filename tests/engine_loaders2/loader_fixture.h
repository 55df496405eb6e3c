// Shared by the loader tests: a fresh engine per test, loading from a byte
// image, and the decoded entries of a stored row-packed pattern.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "sequencer/rows.h"
#include "tessel/engine.h"

struct Entry {
    unsigned row = 0;
    unsigned channel = 0;
    int effect = -1;  // -1: none stored
    int param = -1;
    int instrument = -1;
    int note = -1;
    int volume = -1;
    bool beside = false;  // a second command, played beside the channel's entry

    bool operator==(const Entry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    return out << "{row " << e.row << " ch " << e.channel << " fx " << e.effect << "/" << e.param
               << " ins " << e.instrument << " note " << e.note << " vol " << e.volume
               << (e.beside ? " beside" : "") << "}";
}

// Every entry of a stored pattern, in order; *rows receives its row count.
inline std::vector<Entry> PatternEntries(const uint8_t* block, unsigned* rows = nullptr)
{
    std::vector<Entry> entries;
    if (!block) return entries;
    unsigned count = block[0] + 1u;
    if (rows) *rows = count;
    size_t at = 1;
    for (unsigned r = 0; r < count; ++r) {
        while (uint8_t d = block[at++]) {
            Entry e;
            e.row = r;
            if (d == tessel::ROW_SECOND_COMMAND) {
                e.channel = block[at++];
                e.param = block[at++];
                e.effect = block[at++];
                e.beside = true;
                entries.push_back(e);
                continue;
            }
            e.channel = d & 31;
            if (d & 0x80) e.param = block[at++], e.effect = block[at++];
            if (d & 0x40) e.instrument = block[at++], e.note = block[at++];
            if (d & 0x20) e.volume = block[at++];
            entries.push_back(e);
        }
    }
    return entries;
}

inline std::vector<Entry> StoredEntries(unsigned pattern, unsigned* rows = nullptr)
{
    return PatternEntries(tessel::engine.song.patternTable[pattern], rows);
}

// The entries of one row and channel of a stored pattern.
inline std::vector<Entry> EntriesAt(unsigned pattern, unsigned row, unsigned channel)
{
    std::vector<Entry> found;
    for (const Entry& e : StoredEntries(pattern))
        if (e.row == row && e.channel == channel) found.push_back(e);
    return found;
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(tessel::InitEngine(), tessel::ENGINE_OK); }
    void TearDown() override
    {
        tessel::engine.playing = 0;
        tessel::ReleaseSong();
        tessel::ShutdownEngine();
    }
    int Load(const std::vector<uint8_t>& image)
    {
        bytes = image;
        return tessel::LoadModule(bytes.data(), tessel::IO_MEMORY,
                                  static_cast<uint32_t>(bytes.size()));
    }
    const tessel::SampleRecord* Sample(unsigned slot)
    {
        tessel::InstrumentRecord* instrument = tessel::engine.song.instrumentTable[slot];
        if (!instrument || instrument->sampleCount == 0) return nullptr;
        return tessel::InstrumentSample(instrument, 0);
    }
    // The sample's data (values are read out of the packed record by copy).
    const uint8_t* Data(unsigned slot)
    {
        const tessel::SampleRecord* sample = Sample(slot);
        const void* data = sample ? sample->data : nullptr;
        return static_cast<const uint8_t*>(data);
    }
    std::vector<uint8_t> bytes;
};

// Little-endian writers for the image builders.
inline void Put16(std::vector<uint8_t>& out, size_t at, unsigned value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

inline void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text)
{
    std::memcpy(out.data() + at, text.data(), text.size());
}
