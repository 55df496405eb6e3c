// Helpers of the loader tests: module images built in code, loading them from
// memory, and the stored row-packed patterns read back as entries.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "tessel/engine.h"

// A little-endian file image that grows as fields are written past its end.
struct Image {
    std::vector<uint8_t> bytes;

    void Put8(size_t at, unsigned value)
    {
        if (bytes.size() < at + 1) bytes.resize(at + 1);
        bytes[at] = static_cast<uint8_t>(value);
    }
    void Put16(size_t at, unsigned value)
    {
        Put8(at, value);
        Put8(at + 1, value >> 8);
    }
    void Put32(size_t at, uint32_t value)
    {
        Put16(at, value & 0xFFFF);
        Put16(at + 2, value >> 16);
    }
    void PutBytes(size_t at, const std::vector<uint8_t>& data)
    {
        for (size_t i = 0; i < data.size(); ++i) Put8(at + i, data[i]);
    }
    void PutText(size_t at, const char* text) { PutBytes(at, std::vector<uint8_t>(text, text + std::strlen(text))); }
    unsigned Get16(size_t at) const { return bytes[at] | (bytes[at + 1] << 8); }
    // Pads to a multiple of `unit` and returns the new end.
    size_t Align(size_t unit)
    {
        bytes.resize((bytes.size() + unit - 1) / unit * unit);
        return bytes.size();
    }
};

inline int LoadImage(Image& image)
{
    return tessel::LoadModule(image.bytes.data(), tessel::IO_MEMORY,
                              static_cast<uint32_t>(image.bytes.size()));
}

// Saves the loaded song as AM, releases it and loads the copy in its place.
inline void ReloadThroughAm()
{
    std::vector<uint8_t> saved(tessel::SaveModule(nullptr, 0, 0));
    const auto size = static_cast<uint32_t>(saved.size());
    ASSERT_EQ(tessel::SaveModule(saved.data(), tessel::IO_MEMORY, size), size);
    ASSERT_EQ(tessel::ReleaseSong(), tessel::ENGINE_OK);
    ASSERT_EQ(tessel::LoadModule(saved.data(), tessel::IO_MEMORY, size), tessel::ENGINE_OK);
}

// One stored pattern entry; -1 marks a part the entry does not carry.
struct Entry {
    unsigned row;
    unsigned channel;
    int effect, param, instrument, note, volume;
};

inline std::vector<Entry> PatternEntries(const uint8_t* block)
{
    std::vector<Entry> entries;
    unsigned rows = block[0] + 1u;
    size_t at = 1;
    for (unsigned r = 0; r < rows; ++r) {
        while (uint8_t d = block[at++]) {
            Entry e = {r, d & 31u, -1, -1, -1, -1, -1};
            if (d & 0x80) {
                e.param = block[at++];
                e.effect = block[at++];
            }
            if (d & 0x40) {
                e.instrument = block[at++];
                e.note = block[at++];
            }
            if (d & 0x20) e.volume = block[at++];
            entries.push_back(e);
        }
    }
    return entries;
}

// Row and note of every entry of pattern `number`, in order.
inline std::vector<std::pair<unsigned, int>> RowsAndNotes(unsigned number)
{
    std::vector<std::pair<unsigned, int>> out;
    for (const Entry& e : PatternEntries(tessel::engine.song.patternTable[number]))
        out.emplace_back(e.row, e.note);
    return out;
}

// The entries of pattern `number` in row `row`.
inline std::vector<Entry> RowEntries(unsigned number, unsigned row)
{
    std::vector<Entry> out;
    for (const Entry& e : PatternEntries(tessel::engine.song.patternTable[number]))
        if (e.row == row) out.push_back(e);
    return out;
}

// An entry in words, for failure messages.
inline std::string Describe(const Entry& e)
{
    return "row " + std::to_string(e.row) + " channel " + std::to_string(e.channel) + ": fx " +
           std::to_string(e.effect) + "/" + std::to_string(e.param) + " ins " +
           std::to_string(e.instrument) + " note " + std::to_string(e.note) + " vol " +
           std::to_string(e.volume);
}
