/*
 * Drives the pattern writer by hand and compares the blocks it stores with the expected bytes,
 * then checks which instrument records a release frees. BeginPattern opens a block, the emitters
 * append entries to the current row, EndRow closes the row and FinishPattern files the block under
 * a number in the song's pattern table, where Stored reads it back. The song tables and the
 * playback profile are global, so the tests free or reset what they set before they end.
 */
#include <cstring>
#include <vector>

#include "engine_fixture.h"
#include "formats/loader.h"
#include "formats/playback.h"
#include "formats/song.h"
#include "sequencer/rows.h"
#include "song_snapshot.h"

using namespace tessel;

namespace {

class PatternTest : public EngineTest {
protected:
    std::vector<uint8_t> Stored(unsigned number) { return PatternBytes(number); }
};

TEST_F(PatternTest, EmptyRows)
{
    PatternWriter writer;
    ASSERT_EQ(BeginPattern(&writer, 1), ENGINE_OK);
    EndRow(&writer);
    FinishPattern(&writer, 0);
    EXPECT_EQ(Stored(0), (std::vector<uint8_t>{0, 0}));

    ASSERT_EQ(BeginPattern(&writer, 64), ENGINE_OK);
    for (int r = 0; r < 64; ++r) EndRow(&writer);
    // One byte for the row count and one terminator for each of the 64 empty rows.
    EXPECT_EQ(writer.used, 65u);
    FinishPattern(&writer, 1);
    EXPECT_EQ(Stored(1).size(), 65u);
    // The first byte of a block holds the row count less one, so 0 and 257 rows have no encoding.
    EXPECT_EQ(BeginPattern(&writer, 0), ERR_NO_FORMAT);
    EXPECT_EQ(BeginPattern(&writer, 257), ERR_NO_FORMAT);
    FreeSongTables();
}

TEST_F(PatternTest, CellEmitter)
{
    StartLoadRecord();
    PatternWriter writer;
    ASSERT_EQ(BeginPattern(&writer, 2, 4), ENGINE_OK);
    EmitCell(&writer, 0, 0, 0, 1, 61, -1);   // instrument and note
    EmitCell(&writer, 1, 15, 6, 0, 0, -1);   // effect only
    EmitCell(&writer, 2, 0, 0, 0, 0, -1);    // nothing: no entry
    EmitCell(&writer, 3, 12, 0x20, 2, 128, 40);
    EmitCell(&writer, 5, 1, 1, 0, 0, -1);    // fails the channel test
    EndRow(&writer);
    EmitCell(&writer, 2, 0, 0, 0, 0, 0);     // a volume of 0 is an entry
    EndRow(&writer);
    EndRow(&writer);                         // a surplus row is ignored
    FinishPattern(&writer, 7);
    // The low bits of an entry's first byte are the channel, the flags say what follows: 0x80
    // parameter then command, 0x40 instrument then note, 0x20 volume. So 0xE3 is channel 3 with
    // all five values, and a zero byte ends the row.
    EXPECT_EQ(Stored(7), (std::vector<uint8_t>{1, 0x40, 1, 61, 0x81, 6, 15, 0xE3, 0x20, 12, 2,
                                               128, 40, 0, 0x22, 0, 0}));
    EXPECT_EQ(HighestChannel(), 3);
    FreeSongTables();
}

TEST_F(PatternTest, SecondCommandsOnlyInTrackerSongs)
{
    for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
        SetSongPlayback(profile, SOURCE_XM);
        StartLoadRecord();
        PatternWriter writer;
        ASSERT_EQ(BeginPattern(&writer, 1, 4), ENGINE_OK);
        EmitSecondCommand(&writer, 2, VolumeSlide, 3);
        EmitSecondCommand(&writer, 1, 0, 0);  // nothing: no entry
        EmitSecondCommand(&writer, 4, 1, 1);  // fails the channel test
        EmitCell(&writer, 2, 1, 5, 0, 0, -1);
        FinishPattern(&writer, 0);
        // A second command has its own entry ahead of the cell: 0x01, channel 2, parameter 3,
        // command 10.
        if (profile == PROFILE_TRACKER)
            EXPECT_EQ(Stored(0), (std::vector<uint8_t>{0, 0x01, 2, 3, 10, 0x82, 5, 1, 0}));
        else
            EXPECT_EQ(Stored(0), (std::vector<uint8_t>{0, 0x82, 5, 1, 0}));
        EXPECT_EQ(HighestChannel(), 2);
        FreeSongTables();
    }
    SetSongPlayback(PROFILE_CLASSIC, SOURCE_UNKNOWN);
}

TEST_F(PatternTest, CrowdedRowsKeepTheBlockWellFormed)
{
    // A broken file may name more than 32 cells in a row; the terminators of
    // the later rows must still fit.
    PatternWriter writer;
    ASSERT_EQ(BeginPattern(&writer, 2), ENGINE_OK);
    SetSongPlayback(PROFILE_TRACKER, SOURCE_XM);
    for (int i = 0; i < 100; ++i) {
        EmitSecondCommand(&writer, i % 32, 2, 2);
        EmitCell(&writer, i % 32, 1, 1, 1, 1, 1);
    }
    EndRow(&writer);
    // After the first row is closed there must still be room for the terminator of the second.
    EXPECT_LE(writer.used + 1, writer.capacity);
    FinishPattern(&writer, 3);  // the open row is ended
    std::vector<uint8_t> block = Stored(3);
    EXPECT_EQ(block.back(), 0);
    EXPECT_LE(block.size(), PatternBlockMaxSize(2));
    // A walk over the entries must end exactly at the block's last byte.
    EXPECT_EQ(RowBlockLength(block.data(), uint32_t(block.size())), block.size());
    SetSongPlayback(PROFILE_CLASSIC, SOURCE_UNKNOWN);
    FreeSongTables();
}

TEST_F(PatternTest, ReleaseFreesOnlyInstrumentRecords)
{
    InstrumentRecord* instrument = NewInstrument(5, 2);
    ASSERT_NE(instrument, nullptr);
    // Each sample record adds 64 bytes to the fixed 222, so two samples give 350.
    EXPECT_EQ(instrument->recordSize, 222u + 128);
    EXPECT_EQ(instrument->slot, 5);
    EXPECT_EQ(std::memcmp(instrument->magic, "INST", 4), 0);
    InstrumentSample(instrument, 1)->data = engine.hooks.allocate(10);
    NewInstrument(5, 1);  // the same slot again: the first record is freed
    // A record without the magic is not the engine's to free.
    alignas(8) static uint8_t foreign[INSTRUMENT_HEADER_SIZE] = {'X'};
    // Static memory, which must never reach the engine's release hook.
    engine.song.instrumentTable[9] = reinterpret_cast<InstrumentRecord*>(foreign);
    engine.song.channelCount = 1;
    EXPECT_EQ(ReleaseSong(), ENGINE_OK);
    EXPECT_EQ(engine.song.instrumentTable[5], nullptr);
    EXPECT_EQ(engine.song.instrumentTable[9], reinterpret_cast<InstrumentRecord*>(foreign));
    EXPECT_EQ(engine.song.channelCount, 0);
    // The first release set the channel count to 0, so there is no song left to release.
    EXPECT_EQ(ReleaseSong(), ERR_NO_SONG);
    engine.song.instrumentTable[9] = nullptr;
}

}  // namespace
