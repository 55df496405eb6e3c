/*
 * Feeds hand-built .snd and S3M instrument files to the loader and compares the decoded values,
 * which are signed in memory whatever the file used. Snd and S3i write a complete header around
 * the given data, with arguments for just the fields the tests vary. The damaged cases bend one
 * such field at a time and expect null.
 */
#include "file_builder.h"

using namespace tessel;

namespace {

Bytes Snd(uint32_t encoding, uint32_t channels, const Bytes& data, uint32_t size = 0)
{
    Bytes file;
    // A size of 0 means the real one, so a false size has to be nonzero.
    file.Text(".snd").Be32(28).Be32(size ? size : static_cast<uint32_t>(data.b.size()));
    file.Be32(encoding).Be32(11025).Be32(channels).Le32(0).Append(data);
    return file;
}

Bytes S3i(uint8_t type, uint8_t flags, const Bytes& data, uint32_t length)
{
    Bytes file;
    // The loop always runs from 4 to the length; the flags decide whether it is used.
    file.U8(type).Fill(12, 0).Fill(3, 0).Le32(length).Le32(4).Le32(length).U8(40).U8(0).U8(0);
    file.U8(flags).Le32(16000).Fill(12, 0);
    file.Text("kick drum").Fill(28 - 9, 0).Text("SCRS").Append(data);
    return file;
}

}  // namespace

TEST_F(SampleFileTest, SndEncodingsAreDecoded)
{
    Bytes mulaw;
    mulaw.U8(0xFF).U8(0x7F).U8(0x80).U8(0x00).U8(0xF0);
    Bytes mulawFile = Snd(1, 1, mulaw);
    SampleRecord* s = Load(mulawFile);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 5u);
    EXPECT_EQ(s->flags, SAMPLE_16BIT);
    EXPECT_EQ(s->c5Speed, 11025u);
    // Mu-law bytes are stored inverted: 0xF0 becomes 0x0F, exponent 0 and mantissa 15, so (15 * 8
    // + 132) - 132 = 120. 0xFF and 0x7F are the two zeros.
    const int decoded[] = {0, 0, 32124, -32124, 120};
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(Value(s, k), decoded[k]) << k;

    Bytes big;
    big.Be16(1000).Be16(static_cast<uint16_t>(-2)).Be16(0x7FFF).Be16(0x8000);
    Bytes linear = Snd(3, 2, big);
    s = Load(linear);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 4u);
    EXPECT_EQ(s->flags, SAMPLE_16BIT | SAMPLE_STEREO);
    const int channels[] = {1000, 0x7FFF, -2, -0x8000};  // left values, then right
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Value(s, k), channels[k]) << k;

    Bytes signed8;
    signed8.U8(5).U8(0xFB).U8(0);
    Bytes plain = Snd(2, 1, signed8, 0xFFFFFFFFu);  // size left open: to the end
    s = Load(plain);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 3u);
    EXPECT_EQ(s->flags, 0);
    EXPECT_EQ(Value(s, 1), -5);
}

TEST_F(SampleFileTest, DamagedSndFilesGiveNull)
{
    Bytes data;
    data.Fill(100, 1);
    Bytes lowOffset = Snd(2, 1, data);
    // The low byte of the big-endian data offset: 8 would place the data inside the header.
    lowOffset.b[7] = 8;
    // In order: an encoding the loader refuses, three channels, none, one byte more than the file
    // holds, no data, and the low offset.
    Bytes table[] = {Snd(4, 1, data), Snd(2, 3, data), Snd(2, 0, data), Snd(2, 1, data, 101),
                     Snd(1, 1, Bytes{}), lowOffset};
    for (size_t k = 0; k < std::size(table); ++k) EXPECT_EQ(Load(table[k]), nullptr) << k;
}

TEST_F(SampleFileTest, S3mInstrumentFiles)
{
    Bytes data;
    // S3M data is unsigned here, so 0x80 + k loads as k.
    for (int k = 0; k < 64; ++k) data.U8(0x80 + k);
    Bytes looped = S3i(1, 0x01, data, 64);
    SampleRecord* s = Load(looped);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 64u);
    EXPECT_EQ(s->loopStart, 4u);
    EXPECT_EQ(s->flags, SAMPLE_LOOP);
    EXPECT_EQ(s->defaultVolume, 40);
    EXPECT_EQ(s->c5Speed, 16000u);
    EXPECT_STREQ(s->name, "kick drum");
    EXPECT_EQ(Value(s, 63), 63);
    EXPECT_EQ(Value(s, 64), 4);  // the tail continues the loop

    Bytes wide;
    // 16-bit values have their zero at 0x8000 in the same way.
    wide.Le16(0x8000 + 300).Le16(0x8000 - 300);
    Bytes sixteen = S3i(1, 0x04, wide, 2);
    s = Load(sixteen);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flags, SAMPLE_16BIT);
    EXPECT_EQ(Value(s, 0), 300);
    EXPECT_EQ(Value(s, 1), -300);

    // The stereo flag is refused even though its 32 frames would fit the 64 bytes; 33 values of 16
    // bits need 66 and do not fit.
    Bytes table[] = {S3i(2, 0, data, 64), S3i(1, 0x02, data, 32), S3i(1, 0, data, 65),
                     S3i(1, 0x04, data, 33), S3i(1, 0, Bytes{}, 0)};
    for (size_t k = 0; k < std::size(table); ++k) EXPECT_EQ(Load(table[k]), nullptr) << k;
}
