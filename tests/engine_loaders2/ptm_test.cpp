/*
 * Builds small PTM modules in memory, loads them and compares what the engine stores with expected
 * values. Tests fill a PtmImage, pass its bytes to Load and read the result through StoredEntries,
 * EntriesAt, Sample and Data or from engine.song. An expected Entry gives row, channel, effect,
 * parameter, instrument, note and volume, with -1 for an absent part. The last test covers headers
 * that must be refused.
 */
#include "module_images.h"

using namespace tessel;

namespace {

using PtmTest = LoaderTest;

// Flag 0x40 announces a command and its parameter; the channel sits in the low five bits and must
// stay below 32, or it would set another flag.
std::vector<uint8_t> Command(unsigned channel, unsigned command, unsigned param)
{
    return {static_cast<uint8_t>(0x40 | channel), static_cast<uint8_t>(command), static_cast<uint8_t>(param)};
}

TEST_F(PtmTest, CommandsWithTheSharedSlideMemory)
{
    // The order of the cases matters, as they fill successive rows of channel 1 and a zero
    // parameter reuses the last slide value. Command 10 with 0x40 leaves 0x40 behind, which the
    // zero parameters of commands 1, 2 and 10 then pick up.
    const struct {
        unsigned command, param;
        int effect, effectParam;  // -1: none
    } cases[] = {
        {1, 0x05, 2, 0x05},     {1, 0xF3, 14, 0x23},   {1, 0xE6, 14, 0x22},   {2, 0x05, 1, 0x05},
        {2, 0xF3, 14, 0x13},    {2, 0xE1, 14, 0x10},   {10, 0x40, 10, 0x40},  {1, 0x00, 2, 0x40},
        {2, 0x00, 1, 0x40},     {10, 0x00, 10, 0x40},  {10, 0x05, 10, 0x05},  {10, 0x4F, 14, 0xA4},
        {10, 0xF3, 14, 0xB3},   {10, 0x0F, 10, 0x0F},  {14, 0x13, 14, 0x23},  {14, 0x2A, 14, 0x1A},
        {14, 0x93, 14, 0x93},   {3, 0x20, 3, 0x20},    {15, 0x06, 15, 0x06},  {16, 0x11, -1, -1},
    };
    std::map<unsigned, std::vector<uint8_t>> rows;
    for (unsigned i = 0; i < std::size(cases); ++i) rows[i] = Command(1, cases[i].command, cases[i].param);
    // The memory belongs to its channel: this one has none yet.
    rows[40] = Command(2, 1, 0x00);
    PtmImage image;
    image.patterns = {PtmImage::Pack(rows)};
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    for (unsigned i = 0; i < std::size(cases); ++i) {
        std::vector<Entry> expected;
        if (cases[i].effect >= 0) expected.push_back({i, 1, cases[i].effect, cases[i].effectParam, -1, -1, -1});
        EXPECT_EQ(EntriesAt(0, i, 1), expected) << "case " << i;
    }
    EXPECT_EQ(EntriesAt(0, 40, 2), (std::vector<Entry>{{40, 2, 2, 0, -1, -1, -1}}));
}

// Stored notes are the file's plus 12: 49 gives 61 and 1 gives 13. Note 254 is stored as 128 with
// volume 0, and note 100 as 0 while its instrument 7 is kept.
TEST_F(PtmTest, NotesAndVolumes)
{
    PtmImage image;
    image.patterns = {PtmImage::Pack({
        {0, {0x20 | 3, 49, 2}},            // C of octave 4 is note index 60
        {1, {0xA0 | 4, 254, 3, 40}},       // note off: volume 0
        {2, {0x80 | 5, 80}},               // volume held at 64
        {3, {0x20 | 6, 100, 7}},           // beyond the note range: instrument only
        {4, {0xE0 | 31, 1, 9, 15, 6, 33}}, // all parts
    })};
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    EXPECT_EQ(StoredEntries(0), (std::vector<Entry>{{0, 3, -1, -1, 2, 61, -1},
                                                    {1, 4, -1, -1, 3, 128, 0},
                                                    {2, 5, -1, -1, -1, -1, 64},
                                                    {3, 6, -1, -1, 7, 0, -1},
                                                    {4, 31, 15, 6, 9, 13, 33}}));
    EXPECT_EQ(engine.song.channelCount, 32);
}

TEST_F(PtmTest, HeaderAndInstruments)
{
    PtmImage image;
    image.orders = {1, 0, 1};
    image.channels = 3;
    image.pans[0] = 0, image.pans[2] = 15, image.pans[3] = 15;
    image.patterns = {PtmImage::Pack({}), PtmImage::Pack({{0, {0x20, 1, 1}}})};
    image.instruments = {
        {1 | 4, 50, 8000, 16, 2, 10},       // 8-bit delta, looped
        {0, 64, 8363, 0, 0, 0},             // no sample
        {1 | 4 | 8 | 16, 40, 9000, 8, 0, 4},  // 16-bit ping-pong: values halved
    };
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);

    const SongHeader& song = engine.song;
    EXPECT_STREQ(song.songName, "ptm song");
    EXPECT_EQ(song.lastOrder, 2);
    // Pan 0 becomes 2 and 15 becomes 62, which fits 4 * pan + 2.
    EXPECT_EQ(song.channelPan[0], 2);
    EXPECT_EQ(song.channelPan[2], 62);
    EXPECT_EQ(song.channelPan[3], 32);  // beyond the channel count: centred
    EXPECT_EQ(song.songFlags, SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS);
    EXPECT_EQ(song.initialSpeed, 6);
    EXPECT_EQ(song.initialTempo, 125);

    const SampleRecord* delta = Sample(0);
    EXPECT_EQ(delta->flags, SAMPLE_LOOP | SAMPLE_MODULE);
    // The file gives 16 bytes but a loop end of 10, and what follows the loop end is dropped.
    EXPECT_EQ(+delta->length, 10u);
    EXPECT_EQ(+delta->c5Speed, 8000u);
    EXPECT_EQ(delta->defaultVolume, 50);
    EXPECT_STREQ(delta->name, "ptm instrument 0");
    // Delta coded: each value is the running sum of the bytes.
    EXPECT_EQ(Data(0)[2], static_cast<uint8_t>(SampleByte(0, 0) + SampleByte(0, 1) + SampleByte(0, 2)));

    // An instrument without a sample still gets a record, which keeps its name.
    InstrumentRecord* empty = song.instrumentTable[1];
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->sampleCount, 0);
    EXPECT_EQ(+empty->recordSize, 222u);
    EXPECT_STREQ(empty->name, "ptm instrument 1");

    const SampleRecord* wide = Sample(2);
    EXPECT_EQ(wide->flags, SAMPLE_16BIT | SAMPLE_LOOP | SAMPLE_PINGPONG | SAMPLE_MODULE);
    // Eight bytes make four 16-bit values and the loop end of 4 bytes makes two, so the length is
    // cut to two.
    EXPECT_EQ(+wide->length, 2u);
    EXPECT_EQ(+wide->loopEnd, 2u);
}

TEST_F(PtmTest, PatternSizesComeFromTheNextPosition)
{
    // The last pattern ends two rows in; the sample data after it would read as
    // entries if the pattern ran on.
    std::vector<uint8_t> last = {0x20 | 1, 49, 1, 0, 0};
    PtmImage image;
    image.orders = {0, 1};
    image.patterns = {PtmImage::Pack({{0, {0x20, 49, 1}}}), last};
    image.instruments = {{1, 64, 8363, 64, 0, 0}};
    std::vector<uint8_t> file = image.Bytes();
    // 0x41 is the command flag with channel 1, so a reader that ran past the pattern's two zero
    // row ends would store entries from these 64 bytes.
    for (size_t at = file.size() - 64; at < file.size(); at += 2) file[at] = 0x41, file[at + 1] = 1;
    ASSERT_EQ(Load(file), ENGINE_OK);
    EXPECT_EQ(StoredEntries(1), (std::vector<Entry>{{0, 1, -1, -1, 1, 61, -1}}));
}

TEST_F(PtmTest, BadHeadersAreRefused)
{
    PtmImage wrongVersion;
    wrongVersion.version = 0x0202;
    wrongVersion.patterns = {PtmImage::Pack({})};
    EXPECT_EQ(Load(wrongVersion.Bytes()), ERR_NO_FORMAT);

    PtmImage outOfOrder;
    outOfOrder.orders = {0, 1};
    outOfOrder.patterns = {PtmImage::Pack({}), PtmImage::Pack({})};
    outOfOrder.positionOverride[1] = 2;  // before pattern 0
    EXPECT_EQ(Load(outOfOrder.Bytes()), ERR_NO_FORMAT);

    PtmImage tooMany;
    tooMany.patterns.assign(129, PtmImage::Pack({}));
    EXPECT_EQ(Load(tooMany.Bytes()), ERR_NO_FORMAT);
    // None of the three refused loads may leave a channel count behind.
    EXPECT_EQ(engine.song.channelCount, 0);
}

}  // namespace
