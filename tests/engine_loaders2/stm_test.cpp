#include "module_images.h"

using namespace tessel;

namespace {

using StmTest = LoaderTest;

TEST_F(StmTest, HeaderSamplesAndOrders)
{
    StmImage image;
    image.orders = {0, 1, 0, 99, 1};
    image.patterns = 2;
    image.samples[0] = {20, 4, 12, 50, 8000};
    image.samples[1] = {8, 0, 0xFFFF, 70, 8363};
    image.SetCell(1, 3, 3, {0x40, 0x08, 0x40, 0});
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);

    const SongHeader& song = engine.song;
    EXPECT_STREQ(song.songName, "stm song");
    EXPECT_EQ(engine.trackerSong.initialGlobalVolume, 64);
    EXPECT_EQ(song.lastOrder, 2);
    EXPECT_EQ(song.orderList[2], 0);
    EXPECT_EQ(song.orderList[3], 255);  // the end marker and what follows end the song
    EXPECT_EQ(song.orderList[4], 255);
    EXPECT_EQ(song.channelCount, 4);
    EXPECT_EQ(song.songFlags, SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS);
    EXPECT_EQ(song.initialSpeed, 6);
    EXPECT_EQ(song.initialTempo, 0x60);  // the header's byte, which times the tracker profile's ticks
    EXPECT_EQ(song.minPeriod, 1814);
    EXPECT_EQ(song.maxPeriod, 13696);
    for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(song.channelPan[c], 32);

    for (unsigned s = 0; s < 31; ++s) {
        ASSERT_NE(song.instrumentTable[s], nullptr);
        EXPECT_EQ(+song.instrumentTable[s]->recordSize, 286u);
        EXPECT_EQ(song.instrumentTable[s]->slot, s);
    }
    EXPECT_STREQ(song.instrumentTable[0]->name, "sample0");
    const SampleRecord* looped = Sample(0);
    EXPECT_EQ(looped->flags, SAMPLE_LOOP | SAMPLE_MODULE);
    EXPECT_EQ(+looped->length, 12u);  // shortened to the loop end
    EXPECT_EQ(+looped->loopStart, 4u);
    EXPECT_EQ(looped->defaultVolume, 50);
    EXPECT_EQ(+looped->c5Speed, 8000u);
    const SampleRecord* plain = Sample(1);
    EXPECT_EQ(plain->flags, 0);
    EXPECT_EQ(+plain->length, 8u);
    ASSERT_NE(Data(1), nullptr);
    // Read from the data position the header gives.
    EXPECT_EQ(Data(1)[3], SampleByte(1, 3));
    EXPECT_EQ(Data(2), nullptr);
    EXPECT_EQ(EntriesAt(1, 3, 3), (std::vector<Entry>{{3, 3, -1, -1, 1, 85, 32}}));
    // Empty cells carry the empty note, which starts nothing.
    EXPECT_EQ(EntriesAt(1, 0, 0), (std::vector<Entry>{{0, 0, -1, -1, 0, 232, -1}}));
}

TEST_F(StmTest, CellPackingAndCommands)
{
    // Volume bits 0x41 (65, none) unless a case sets them: byte 1 & 7 = 1, byte 2 bit 7.
    const struct {
        Cell cell;
        int effect, param, instrument, note, volume;  // all -1: no entry
    } cases[] = {
        {{0x23, 0x08, 0x40, 0x00}, -1, -1, 1, 64, 32},    // octave 2, D#; volume 32
        {{0x00, 0x10, 0x80, 0x00}, -1, -1, 2, 0, 64},     // file note 0 is no note
        {{0xFF, 0x01, 0x80, 0x00}, -1, -1, 0, 232, -1},   // empty note
        {{0x40, 0xF9, 0x80, 0x00}, -1, -1, 31, 85, -1},   // instrument 31, volume 65
        // A: the whole byte, speed and tempo factor (the classic profile keeps
        // the speed, the timing tests show both).
        {{0x00, 0x01, 0x81, 0x60}, 17, 0x60, -1, -1, -1},
        {{0x00, 0x01, 0x81, 0x05}, 17, 0x05, -1, -1, -1},
        {{0x00, 0x01, 0x81, 0x00}, -1, -1, -1, -1, -1},
        {{0x00, 0x01, 0x82, 0x03}, 11, 3, -1, -1, -1},
        {{0x00, 0x01, 0x83, 0x10}, 13, 0x10, -1, -1, -1},
        {{0x00, 0x01, 0x84, 0x0A}, 10, 0x0A, -1, -1, -1},
        {{0x00, 0x01, 0x85, 0x12}, 2, 0x12, -1, -1, -1},
        {{0x00, 0x01, 0x86, 0x34}, 1, 0x34, -1, -1, -1},
        {{0x00, 0x01, 0x87, 0x20}, 3, 0x20, -1, -1, -1},  // G: tone portamento
        {{0x00, 0x01, 0x88, 0x46}, 4, 0x46, -1, -1, -1},  // H: vibrato
        {{0x00, 0x01, 0x8A, 0x37}, 0, 0x37, -1, -1, -1},
        {{0x00, 0x01, 0x8C, 0x05}, 5, 0x05, -1, -1, -1},  // L: tone portamento and slide
        {{0x00, 0x01, 0x89, 0x11}, -1, -1, -1, -1, -1},
        {{0x00, 0x01, 0x8B, 0x22}, -1, -1, -1, -1, -1},
        {{0x00, 0x01, 0x8D, 0x22}, -1, -1, -1, -1, -1},
        {{0x00, 0x01, 0x8F, 0x22}, -1, -1, -1, -1, -1},
        {{0x00, 0x01, 0x80, 0x00}, -1, -1, -1, -1, -1},
    };
    StmImage image;
    for (unsigned i = 0; i < std::size(cases); ++i) image.SetCell(0, i, 2, cases[i].cell);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        std::vector<Entry> expected;
        if (c.effect >= 0 || c.instrument >= 0 || c.volume >= 0)
            expected.push_back({i, 2, c.effect, c.param, c.instrument, c.note, c.volume});
        EXPECT_EQ(EntriesAt(0, i, 2), expected) << "case " << i;
    }
}

TEST_F(StmTest, OrderSearchStopsAtTheListEnd)
{
    StmImage image;
    // A full list of 128 orders has no end marker, so the search must stop at the list's end,
    // which makes 127 the last order.
    image.orders.assign(128, 0);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    EXPECT_EQ(engine.song.lastOrder, 127);
    EXPECT_EQ(engine.song.orderList[128], 255);
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);

    image.orders = {99};
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    // With the end marker in first place no order is left, and the last order reads 255, which is
    // one below zero in eight bits.
    EXPECT_EQ(engine.song.lastOrder, 255);
    EXPECT_EQ(engine.song.orderList[0], 255);
}

TEST_F(StmTest, SampleDataPastTheEndIsAbsent)
{
    StmImage image;
    image.samples[0].length = 100;
    // Sample 0 loses its data and its length drops from 100 to 0, but the load still succeeds and
    // sample 1 is read as usual.
    image.samples[0].beyondEnd = true;
    image.samples[1].length = 10;
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    EXPECT_EQ(+Sample(0)->length, 0u);
    EXPECT_EQ(Data(0), nullptr);
    ASSERT_NE(Data(1), nullptr);
    EXPECT_EQ(Data(1)[9], SampleByte(1, 9));
}

}  // namespace
