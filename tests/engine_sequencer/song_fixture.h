// A fresh engine and small songs built in code: row-packed patterns, event blocks,
// instruments whose samples hold fake data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sequencer/sequencer.h"
#include "tessel/engine.h"

namespace tessel::test {

// One entry of a row; fields left at -1 are not written.
struct Cell {
    unsigned channel = 0;
    int effect = -1;
    int param = 0;
    int instrument = -1;  // the raw byte (1-based slot)
    int note = 0;         // the raw byte (index + 1, 128 key off)
    int volume = -1;
    int second = -1;  // a second command, written before the entry
    int secondParam = 0;
};

class Pattern {
public:
    explicit Pattern(unsigned rows) : rows_(rows) {}
    Pattern& Add(unsigned row, Cell cell);
    std::vector<uint8_t> Bytes() const;

private:
    struct Placed {
        unsigned row;
        Cell cell;
    };
    unsigned rows_;
    std::vector<Placed> cells_;
};

class SongFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A fresh state again, for tests that walk a table of cases.
    void Restart()
    {
        TearDown();
        SetUp();
    }

    // A row-mode song of `channels` channels, its orders, repeat off unless asked.
    void RowSong(unsigned channels, std::vector<uint8_t> orders, uint8_t lastOrder);
    void SetPattern(unsigned number, std::vector<uint8_t> bytes);
    // An instrument whose `samples` samples each hold `length` 8-bit values; every
    // note maps to sample 0.
    InstrumentRecord* AddInstrument(unsigned slot, unsigned samples, uint32_t length = 1000);
    void Tick(unsigned count = 1);
    VoiceRecord& Channel(unsigned channel) { return *MusicVoice(channel); }

private:
    std::vector<std::unique_ptr<std::vector<uint8_t>>> blocks_;
};

}  // namespace tessel::test
