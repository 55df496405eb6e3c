/*
 * Checks how the MTM loader turns shared tracks into stored patterns and how it finds and converts
 * sample data. Each test builds an MtmImage, adding tracks first because AddTrack returns the
 * numbers that the pattern tables refer to. Load then fills the engine's song, and the tests
 * compare its header, decoded entries and sample records. Several images place extra data before
 * the part under test, so a wrong skip shows up as wrong notes or sample bytes.
 */
#include "module_images.h"

using namespace tessel;

namespace {

using MtmTest = LoaderTest;

// A track row: note n (0 none), instrument 0..63, effect, parameter.
Cell TrackRow(unsigned n, unsigned instrument, unsigned effect, unsigned param)
{
    // The instrument's 6 bits are split over two bytes. Note 24, instrument 37, effect 12 and
    // parameter 0x30 give 62 5C 30: 37 is 0x25, whose 2 goes under the note and whose 5 goes above
    // the effect.
    return {static_cast<uint8_t>((n << 2) | (instrument >> 4)),
            static_cast<uint8_t>(((instrument & 15) << 4) | effect), static_cast<uint8_t>(param)};
}

TEST_F(MtmTest, PatternsShareTracks)
{
    MtmImage image;
    unsigned notes = image.AddTrack({{0, TrackRow(24, 37, 12, 0x30)}, {5, TrackRow(0, 0, 14, 0x91)}});
    unsigned slide = image.AddTrack({{3, TrackRow(0, 0, 10, 0x0F)}});
    std::array<uint16_t, 32> first{}, second{};
    first[0] = static_cast<uint16_t>(notes);
    first[2] = static_cast<uint16_t>(slide);
    // It must not count as a used channel either: the channel count below is 4, not 6.
    first[5] = 99;  // past the stored tracks: empty
    second[3] = static_cast<uint16_t>(notes);
    image.patternTracks = {first, second};
    image.lastOrder = 1;
    image.orders = {1, 0};
    image.pans[0] = 0, image.pans[3] = 15;
    image.comment = "a comment that is skipped";
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);

    const SongHeader& song = engine.song;
    EXPECT_STREQ(song.songName, "mtm song");
    EXPECT_EQ(song.lastOrder, 1);
    EXPECT_EQ(song.orderList[0], 1);
    // The file holds 128 orders, so the entry after them is expected to be 255.
    EXPECT_EQ(song.orderList[128], 255);
    EXPECT_EQ(song.channelPan[0], 2);
    EXPECT_EQ(song.channelPan[3], 62);
    // The highest channel in use is 3, and only the second pattern uses it, so the count covers
    // all patterns.
    EXPECT_EQ(song.channelCount, 4);
    EXPECT_EQ(song.songFlags, SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS);
    EXPECT_EQ(song.initialSpeed, 6);
    EXPECT_EQ(song.initialTempo, 125);

    // Note 24 is expected as 61, 37 higher. Row 5 has note 0 and instrument 0, so only its effect
    // is stored.
    EXPECT_EQ(StoredEntries(0), (std::vector<Entry>{{0, 0, 12, 0x30, 37, 61, -1},
                                                    {3, 2, 10, 0x0F, -1, -1, -1},
                                                    {5, 0, 14, 0x91, -1, -1, -1}}));
    // The same track decoded again for another channel.
    EXPECT_EQ(StoredEntries(1), (std::vector<Entry>{{0, 3, 12, 0x30, 37, 61, -1},
                                                    {5, 3, 14, 0x91, -1, -1, -1}}));
}

TEST_F(MtmTest, SamplesFollowTheComment)
{
    MtmImage image;
    image.patternTracks.resize(1);
    // Puts 40 bytes before the sample data, which would be read as samples if they were not
    // skipped.
    image.comment = std::string(40, 'c');
    image.samples = {
        {10, 2, 8, 1, 48, 0},   // 8-bit, looped
        {12, 0, 2, 15, 80, 0},  // loop end 2: no loop
        {16, 4, 12, 0, 64, 1},  // 16-bit: 8 values, loop 2..6
    };
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);

    const SampleRecord* looped = Sample(0);
    EXPECT_EQ(looped->flags, SAMPLE_LOOP | SAMPLE_MODULE);
    // Cut from 10 to the loop end, 8.
    EXPECT_EQ(+looped->length, 8u);
    EXPECT_EQ(+looped->c5Speed, 8413u);
    EXPECT_EQ(looped->defaultVolume, 48);
    // Unsigned data made signed, read from the first byte after the comment.
    EXPECT_EQ(Data(0)[1], static_cast<uint8_t>(SampleByte(0, 1) + 0x80));

    EXPECT_EQ(Sample(1)->flags, 0);
    EXPECT_EQ(+Sample(1)->c5Speed, 8280u);
    // The file's volume of 80 is held at 64.
    EXPECT_EQ(Sample(1)->defaultVolume, 64);
    // Sample 1 begins after all 10 stored bytes of sample 0, not after the 8 that were kept. Its
    // first byte, 0x10, becomes 0x90.
    EXPECT_EQ(Data(1)[0], static_cast<uint8_t>(SampleByte(1, 0) + 0x80));

    const SampleRecord* wide = Sample(2);
    EXPECT_EQ(wide->flags, SAMPLE_16BIT | SAMPLE_LOOP | SAMPLE_MODULE);
    // The loop end of 12 bytes is 6 values, and the sample is cut there.
    EXPECT_EQ(+wide->length, 6u);
    EXPECT_EQ(+wide->loopStart, 2u);
    // Changing the sign of a 16-bit value touches only its high byte: 0x20 stays, and 0x21 becomes
    // 0xA1.
    EXPECT_EQ(Data(2)[0], SampleByte(2, 0));
    EXPECT_EQ(Data(2)[1], static_cast<uint8_t>(SampleByte(2, 1) + 0x80));
}

TEST_F(MtmTest, SamplesPastTheInstrumentTableAreSkipped)
{
    MtmImage image;
    // Slot 127 is the last one checked. The headers of the two samples beyond it still have to be
    // passed over, or the orders and tracks would be read from the wrong place.
    image.samples.resize(130);
    image.samples[0].length = 6;
    unsigned track = image.AddTrack({{1, TrackRow(10, 1, 0, 0)}});
    image.patternTracks.push_back({});
    image.patternTracks[0][0] = static_cast<uint16_t>(track);
    ASSERT_EQ(Load(image.Bytes()), ENGINE_OK);
    EXPECT_NE(engine.song.instrumentTable[127], nullptr);
    // Right only if all 130 headers were skipped: note 10 gives 47.
    EXPECT_EQ(StoredEntries(0), (std::vector<Entry>{{1, 0, -1, -1, 1, 47, -1}}));
    EXPECT_EQ(Data(0)[5], static_cast<uint8_t>(SampleByte(0, 5) + 0x80));
}

}  // namespace
