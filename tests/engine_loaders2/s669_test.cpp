/*
 * Checks how 669 modules become stored entries, a song header and sample records. Tests fill an
 * Image669, load its bytes and read the engine back. A pattern's break row fixes its row count and
 * a nonzero tempo becomes a speed effect on row 0, so both are tested along with the cells. The
 * last test expects counts beyond the limits to be refused.
 */
#include "module_images.h"

using namespace tessel;

namespace {

using Test669 = LoaderTest;

// A cell: note 0..63, instrument 0..63 (stored one less), volume 0..15, command byte.
Cell Cell669(unsigned note, unsigned instrument, unsigned volume, unsigned command)
{
    // The instrument is split over two bytes: 37 puts 2 in the low bits of the first and 5 in the
    // high half of the second.
    return {static_cast<uint8_t>((note << 2) | (instrument >> 4)),
            static_cast<uint8_t>(((instrument & 15) << 4) | volume), static_cast<uint8_t>(command)};
}

TEST_F(Test669, BreakRowTempoAndCells)
{
    Image669 image;
    image.breaks[0] = 31;
    image.tempos[0] = 5;
    image.SetCell(0, 0, 0, Cell669(23, 0, 15, 0x13));  // its command gives way to the tempo
    // A first byte of 0xFE means no note but a volume, here 10 stored as 40; 0xFF means neither,
    // so the 0x0A on row 2 is ignored.
    image.SetCell(0, 1, 2, {0xFE, 0x0A, 0xFF});
    image.SetCell(0, 2, 1, {0xFF, 0x0A, 0x21});
    image.SetCell(0, 31, 7, Cell669(0, 37, 0, 0xFF));
    image.SetCell(0, 32, 7, Cell669(10, 1, 1, 0x10));  // past the break row
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);

    unsigned rows = 0;
    std::vector<Entry> entries = StoredEntries(0, &rows);
    EXPECT_EQ(rows, 32u);
    // Note 23 is stored as 60 and note 0 as 37, an offset of 37.
    EXPECT_EQ(entries, (std::vector<Entry>{{0, 0, 15, 5, 1, 60, 60},
                                           {1, 2, -1, -1, -1, -1, 40},
                                           {2, 1, 3, 1, -1, -1, -1},
                                           {31, 7, -1, -1, 38, 37, 0}}));
    EXPECT_EQ(engine.song.channelCount, 8);
}

TEST_F(Test669, Commands)
{
    const struct {
        uint8_t command;
        int effect, param;  // -1: none
    } cases[] = {
        {0x03, 1, 3}, {0x14, 2, 4}, {0x27, 3, 7}, {0x32, 14, 0x12}, {0x45, 4, 0x51},
        {0x56, 15, 6}, {0x50, -1, -1}, {0x61, -1, -1}, {0xE1, -1, -1}, {0xFF, -1, -1},
    };
    Image669 image;
    image.tempos[0] = 0;  // no change of speed: nothing on row 0
    // With 0xFF first, the command is all the cell holds, so one that has no effect must store
    // nothing.
    for (unsigned i = 0; i < std::size(cases); ++i) image.SetCell(0, i + 1, 3, {0xFF, 0, cases[i].command});
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    EXPECT_EQ(EntriesAt(0, 0, 0), std::vector<Entry>{});
    for (unsigned i = 0; i < std::size(cases); ++i) {
        std::vector<Entry> expected;
        if (cases[i].effect >= 0) expected.push_back({i + 1, 3, cases[i].effect, cases[i].param, -1, -1, -1});
        // The braces make the byte an int, since a uint8_t would print as a character.
        EXPECT_EQ(EntriesAt(0, i + 1, 3), expected) << "command " << int{cases[i].command};
    }
}

TEST_F(Test669, SongAndSamples)
{
    Image669 image;
    image.orders = {0, 1, 0};
    image.patterns = 2;
    // Loop end 0xFFFFF lies past the first sample's 10 bytes and gives no loop; the second sample
    // loops and is cut from 12 to 8.
    image.samples = {{10, 0, 0xFFFFF}, {12, 2, 8}};
    // Tempo 80 is the classic profile's; the tracker's 78 is in tracker_timing_test.
    ASSERT_EQ(SetPlaybackProfile(PROFILE_CLASSIC), ENGINE_OK);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);

    const SongHeader& song = engine.song;
    EXPECT_EQ(std::string(song.songName, 10), "a 669 song");
    EXPECT_EQ(song.lastOrder, 2);
    EXPECT_EQ(song.songFlags, SONG_ROW_PATTERNS);
    EXPECT_EQ(song.initialSpeed, 3);
    EXPECT_EQ(song.initialTempo, 80);
    const uint8_t pans[8] = {13, 51, 13, 51, 13, 51, 13, 51};
    EXPECT_EQ(std::memcmp(song.channelPan, pans, 8), 0);
    EXPECT_NE(song.patternTable[1], nullptr);

    EXPECT_EQ(Sample(0)->flags, 0);
    EXPECT_EQ(+Sample(0)->c5Speed, 8448u);
    EXPECT_EQ(Sample(0)->defaultVolume, 60);
    // Adding 0x80 in eight bits turns unsigned sample values into signed ones.
    EXPECT_EQ(Data(0)[9], static_cast<uint8_t>(SampleByte(0, 9) + 0x80));
    EXPECT_EQ(Sample(1)->flags, SAMPLE_LOOP | SAMPLE_MODULE);
    EXPECT_EQ(+Sample(1)->length, 8u);
    // The data follows the patterns, sample after sample.
    EXPECT_EQ(Data(1)[0], static_cast<uint8_t>(SampleByte(1, 0) + 0x80));
}

TEST_F(Test669, CountsBeyondTheTablesAreRefused)
{
    Image669 breakTooLate;
    breakTooLate.patterns = 2;
    // Rows end at 63, and two patterns are declared so that this entry is in use.
    breakTooLate.breaks[1] = 64;
    EXPECT_EQ(Load(breakTooLate.Bytes()), ERR_NO_FORMAT);

    Image669 tooManyPatterns;
    tooManyPatterns.patterns = 129;
    EXPECT_EQ(Load(tooManyPatterns.Bytes()), ERR_NO_FORMAT);

    Image669 tooManySamples;
    tooManySamples.samples.resize(129);
    EXPECT_EQ(Load(tooManySamples.Bytes()), ERR_NO_FORMAT);
    EXPECT_EQ(engine.song.channelCount, 0);
}

}  // namespace
