/*
 * Builds test songs in memory and puts them straight into the global engine state, without a
 * module loader. Pattern collects cells and packs them into a row block; SetPattern keeps that
 * block alive and hands the engine a pointer to it. Instruments are raw allocations reached
 * through the engine's table, and TearDown frees them. SetUp must come before any other fixture
 * call, and RowSong before changes to the flags it resets.
 */
#include "song_fixture.h"

#include <cstring>

#include "sequencer/rows.h"

namespace tessel::test {

Pattern& Pattern::Add(unsigned row, Cell cell)
{
    cells_.push_back({row, cell});
    return *this;
}

// Cells of one row keep the order in which they were added, and a cell whose row is past the end
// is not written. The row count must be 1 to 256, as it is stored less one in a byte. Pattern(2)
// with volume 33 on channel 1 in row 0 gives 1, 0x21, 33, 0, 0.
std::vector<uint8_t> Pattern::Bytes() const
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(rows_ - 1)};
    for (unsigned row = 0; row < rows_; ++row) {
        for (const Placed& placed : cells_) {
            if (placed.row != row) continue;
            const Cell& c = placed.cell;
            if (c.second >= 0)
                bytes.insert(bytes.end(), {ROW_SECOND_COMMAND, static_cast<uint8_t>(c.channel),
                                           static_cast<uint8_t>(c.secondParam), static_cast<uint8_t>(c.second)});
            // A cell with nothing in it has no entry.
            if (c.effect < 0 && c.instrument < 0 && c.volume < 0) continue;
            // At least one flag joins the channel below, so an entry for channel 0 can't be taken
            // for the 0 that ends a row.
            uint8_t descriptor = static_cast<uint8_t>(c.channel & 31);
            if (c.effect >= 0) descriptor |= 0x80;
            if (c.instrument >= 0) descriptor |= 0x40;
            if (c.volume >= 0) descriptor |= 0x20;
            bytes.push_back(descriptor);
            if (c.effect >= 0) {
                bytes.push_back(static_cast<uint8_t>(c.param));
                bytes.push_back(static_cast<uint8_t>(c.effect));
            }
            if (c.instrument >= 0) {
                bytes.push_back(static_cast<uint8_t>(c.instrument));
                bytes.push_back(static_cast<uint8_t>(c.note));
            }
            if (c.volume >= 0) bytes.push_back(static_cast<uint8_t>(c.volume));
        }
        bytes.push_back(0);
    }
    return bytes;
}

void SongFixture::SetUp()
{
    ASSERT_EQ(ResetEngineState(), ENGINE_OK);
    ASSERT_EQ(ResetSong(), ENGINE_OK);
}

void SongFixture::TearDown()
{
    for (InstrumentRecord*& instrument : engine.song.instrumentTable) {
        if (instrument == nullptr) continue;
        // Samples go first, because their count and pointers live in the record freed after them.
        for (unsigned i = 0; i < instrument->sampleCount; ++i)
            delete[] static_cast<int8_t*>(InstrumentSample(instrument, i)->data);
        delete[] reinterpret_cast<uint8_t*>(instrument);
        // Restart runs TearDown more than once in a test; a cleared slot can't be freed twice.
        instrument = nullptr;
    }
    ShutdownEngine();
}

void SongFixture::RowSong(unsigned channels, std::vector<uint8_t> orders, uint8_t lastOrder)
{
    engine.song.channelCount = static_cast<uint8_t>(channels);
    engine.song.songFlags = SONG_ROW_PATTERNS;
    engine.song.lastOrder = lastOrder;
    std::memset(engine.song.orderList, 255, sizeof engine.song.orderList);
    // Entries after the given orders stay 255. The orders must fit in the engine's list.
    if (!orders.empty()) std::memcpy(engine.song.orderList, orders.data(), orders.size());
    engine.repeatSong = 0;
    engine.playing = 1;
}

void SongFixture::SetPattern(unsigned number, std::vector<uint8_t> bytes)
{
    // The engine's table only borrows the bytes. Blocks stay owned here until the fixture is
    // destroyed, even after Restart or when a pattern is replaced.
    blocks_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
    engine.song.patternTable[number] = blocks_.back()->data();
}

InstrumentRecord* SongFixture::AddInstrument(unsigned slot, unsigned samples, uint32_t length)
{
    uint32_t size = INSTRUMENT_HEADER_SIZE + SAMPLE_RECORD_SIZE * samples;
    // Allocated as zeroed bytes, since the sample records follow the header in the same block;
    // TearDown must free it as the same type.
    auto* instrument = reinterpret_cast<InstrumentRecord*>(new uint8_t[size]());
    std::memcpy(instrument->magic, "INST", 4);
    instrument->recordSize = size - 8;
    instrument->slot = static_cast<uint8_t>(slot);
    instrument->sampleCount = static_cast<uint8_t>(samples);
    for (unsigned i = 0; i < samples; ++i) {
        SampleRecord* sample = InstrumentSample(instrument, i);
        std::memcpy(sample->magic, "SAMP", 4);
        sample->chunkSize = 56;
        // Volumes differ by sample (40, 41 and so on), so a test can tell which one a note
        // started.
        sample->defaultVolume = static_cast<uint8_t>(40 + i);
        sample->length = length;
        sample->loopEnd = length;
        sample->c5Speed = 8363;
        sample->data = length ? new int8_t[length + 31]() : nullptr;
    }
    engine.song.instrumentTable[slot] = instrument;
    return instrument;
}

void SongFixture::Tick(unsigned count)
{
    for (unsigned i = 0; i < count; ++i) SequencerTick();
}

}  // namespace tessel::test
