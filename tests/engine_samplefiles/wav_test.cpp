/*
 * Builds WAV files in memory and checks what the loader makes of them: format conversion, channel
 * order, loops, stream buffers and damage. Wav joins the chunks in a fixed order, with room before
 * and after the data chunk, because the place of a loop chunk changes the result. Stereo frames
 * are interleaved in the file but loaded as all left values and then all right ones, which the
 * expected indexes rely on. The last test reads through a C file instead of memory.
 */
#include <cstdio>

#include "file_builder.h"

using namespace tessel;

namespace {

Bytes Wav(const Bytes& fmt, const Bytes& data, const Bytes& before = {}, const Bytes& after = {})
{
    Bytes chunks;
    chunks.Chunk("fmt ", fmt).Append(before).Chunk("data", data).Append(after);
    return Riff("WAVE", chunks);
}

}  // namespace

TEST_F(SampleFileTest, WavMono16AndStereo8)
{
    Bytes data;
    for (int k = 0; k < 1000; ++k) data.Le16(static_cast<uint16_t>(k * 7 - 3000));
    Bytes mono = Wav(WavFormat(1, 1, 44100, 16), data);
    SampleRecord* s = Load(mono);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 1000u);
    EXPECT_EQ(s->flags, SAMPLE_16BIT);
    EXPECT_EQ(s->c5Speed, 44100u);
    EXPECT_EQ(s->defaultVolume, 64);
    EXPECT_EQ(s->defaultPan, 32);
    EXPECT_EQ(Value(s, 0), -3000);
    EXPECT_EQ(Value(s, 999), 999 * 7 - 3000);

    Bytes frames;
    // The channels mirror each other around 0x80, so a mix-up shows in the sign.
    for (int k = 0; k < 1000; ++k) frames.U8(0x80 + (k & 63)).U8(0x80 - (k & 63));
    Bytes stereo = Wav(WavFormat(1, 2, 22050, 8), frames);
    s = Load(stereo);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 2000u);
    EXPECT_EQ(s->flags, SAMPLE_STEREO);  // unsigned on disk, signed once loaded
    EXPECT_EQ(s->loadFlags, LOAD_CONVERTED);
    EXPECT_EQ(Value(s, 5), 5);
    EXPECT_EQ(Value(s, 999), 999 & 63);
    // The right channel starts at 1000, half of the 2000 values.
    EXPECT_EQ(Value(s, 1000 + 5), -5);
}

TEST_F(SampleFileTest, WavLoopAfterDataCutsTheSampleAndContinuesTheLoop)
{
    Bytes data;
    for (int k = 0; k < 100; ++k) data.U8(0x80 + k);
    Bytes smpl;
    smpl.Chunk("smpl", WavLoop(10, 49, 0));
    Bytes after = Wav(WavFormat(1, 1, 8000, 8), data, {}, smpl);
    SampleRecord* s = Load(after);
    ASSERT_NE(s, nullptr);
    // The file's end is the last value of the loop.
    EXPECT_EQ(s->loopStart, 10u);
    EXPECT_EQ(s->loopEnd, 50u);
    EXPECT_EQ(s->length, 50u);
    EXPECT_EQ(s->flags, SAMPLE_LOOP);
    // The 31 values behind the sample repeat the loop from its start: 10 up to 40, without
    // reaching the loop's end at 49.
    for (uint32_t k = 0; k < 31; ++k) EXPECT_EQ(Value(s, 50 + k), 10 + static_cast<int>(k));

    Bytes pingpong;
    pingpong.Chunk("smpl", WavLoop(96, 99, 1));
    Bytes bidi = Wav(WavFormat(1, 1, 8000, 8), data, {}, pingpong);
    s = Load(bidi);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flags, SAMPLE_LOOP | SAMPLE_PINGPONG);
    // The tail turns at both ends and plays the end value again each time: back from 99 to 96,
    // then from 96 up to 99.
    const int expected[] = {99, 98, 97, 96, 96, 97, 98, 99, 99};
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(Value(s, 100 + k), expected[k]) << k;

    // Met before the data, the loop is replaced by the data's own settings.
    Bytes before = Wav(WavFormat(1, 1, 8000, 8), data, smpl);
    s = Load(before);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 100u);
    EXPECT_EQ(s->flags & SAMPLE_LOOP, 0);
}

TEST_F(SampleFileTest, WavStereoLoopKeepsTheRightChannelBehindTheLeft)
{
    Bytes frames;
    for (int k = 0; k < 100; ++k) frames.U8(0x80 + k).U8(0x80 - k);
    Bytes smpl;
    // The loop is given in frames and the record counts values of both channels: start 20 becomes
    // 40, and the 60 frames kept become a length of 120.
    smpl.Chunk("smpl", WavLoop(20, 59, 0));
    Bytes file = Wav(WavFormat(1, 2, 8000, 8), frames, {}, smpl);
    SampleRecord* s = Load(file);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 120u);
    EXPECT_EQ(s->loopStart, 40u);
    EXPECT_EQ(Value(s, 59), 59);
    // Uncut, the right channel would start at 100. With 60 frames left it has to start at 60,
    // directly behind the left one.
    EXPECT_EQ(Value(s, 60), 0);
    EXPECT_EQ(Value(s, 60 + 59), -59);
    EXPECT_EQ(Value(s, 120), -20);  // the tail continues the right channel's loop
}

TEST_F(SampleFileTest, WiderWavsAreReducedToSixteenBits)
{
    const int values[] = {0, 1000, -1000, 32767, -32768};
    for (uint16_t bits : {24, 32}) {
        Bytes data;
        for (int v : values) {
            // The filler bytes lie below the upper 16 bits and must be dropped, not rounded: with
            // 0xAA just below them, rounding to nearest would turn 1000 into 1001.
            if (bits == 32) data.U8(0x55);
            data.U8(0xAA).Le16(static_cast<uint16_t>(v));
        }
        Bytes plain = Wav(WavFormat(1, 1, 48000, bits), data);
        // The extensible header names PCM in the first word of its sub-format.
        Bytes extensible = WavFormat(0xFFFE, 1, 48000, bits);
        // 22 is the number of bytes that follow it: 2 for the valid bits, 4 for the speaker mask
        // and 16 for the sub-format.
        extensible.Le16(22).Le16(bits).Le32(4).Le16(1).Fill(14, 0);
        Bytes wide = Wav(extensible, data);
        for (Bytes* file : {&plain, &wide}) {
            SampleRecord* s = Load(*file);
            ASSERT_NE(s, nullptr) << bits;
            EXPECT_EQ(s->length, 5u);
            EXPECT_EQ(s->flags, SAMPLE_16BIT);
            for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(Value(s, k), values[k]);
        }
    }
}

TEST_F(SampleFileTest, StreamBufferWavStopsBehindTheFirstRing)
{
    Bytes data;
    // More than one ring of 65536 bytes, so 4464 bytes stay unread after the load.
    data.Fill(70000, 0x81);
    Bytes file = Wav(WavFormat(1, 1, 22050, 8), data);
    SampleRecord* s = Load(file, SAMPLE_STREAM_BUFFER);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 65536u);
    EXPECT_EQ(s->loadFlags & LOAD_STREAM_BUFFER, LOAD_STREAM_BUFFER);
    EXPECT_EQ(s->flags & SAMPLE_UNSIGNED, SAMPLE_UNSIGNED);  // later refills are converted too
    EXPECT_EQ(Value(s, 0), 1);
    // The headers take 12 + 8 + 16 + 8 = 44 bytes; the stream must stand right behind the first
    // ring so that reading can go on from there.
    EXPECT_EQ(engine.memoryStream.current - engine.memoryStream.base, 44 + 65536);
}

TEST_F(SampleFileTest, DamagedWavsGiveNull)
{
    Bytes data;
    data.Fill(200, 0x80);
    Bytes pcm8 = WavFormat(1, 1, 8000, 8);
    Bytes shortFormat;
    // Ends after the rate, 8 bytes instead of 16.
    shortFormat.Le16(1).Le16(1).Le32(8000);
    Bytes noAlign;
    // A complete header except for a frame size of 0.
    noAlign.Le16(1).Le16(1).Le32(8000).Le32(8000).Le16(0).Le16(8);

    Bytes truncated = Wav(pcm8, data);
    // Both the RIFF size and the data size still claim the 50 missing bytes.
    truncated.b.resize(truncated.b.size() - 50);
    Bytes beyondRiff = Wav(pcm8, data);
    // The size was 236; with 100 the RIFF ends at byte 108, while the data runs from 44 to 244.
    beyondRiff.b[4] = 100;  // the RIFF size ends inside the data chunk
    Bytes beyondChunk;
    // Here the RIFF size is right and only the data chunk claims too much: 5000 bytes for 200.
    beyondChunk.Chunk("fmt ", pcm8).Chunk("data", data, 5000);
    beyondChunk = Riff("WAVE", beyondChunk);
    Bytes dataFirst;
    // The data arrives before any format is known.
    dataFirst.Chunk("data", data).Chunk("fmt ", pcm8);
    dataFirst = Riff("WAVE", dataFirst);
    Bytes table[] = {
        truncated, beyondRiff, beyondChunk, dataFirst,
        Wav(shortFormat, data), Wav(noAlign, data),
        Wav(WavFormat(3, 1, 8000, 32), data),  // floating point
        Wav(WavFormat(1, 3, 8000, 8), data),
        Wav(pcm8, Bytes{}),
        Riff("WAVE", Bytes{}),
    };
    for (size_t k = 0; k < std::size(table); ++k) EXPECT_EQ(Load(table[k]), nullptr) << k;

    // A stream buffer of 24-bit values whose data chunk holds less than one frame:
    // the reader fills the ring, then gives up; nothing of it may stay behind.
    Bytes partial = Wav(WavFormat(1, 1, 8000, 24), Bytes{}.Fill(1, 0));
    EXPECT_EQ(Load(partial, SAMPLE_STREAM_BUFFER), nullptr);

    // Damage behind the data leaves the sample that was read.
    Bytes trailing;
    trailing.Chunk("LIST", Bytes{}.Fill(4, 0), 9000);
    Bytes file = Wav(pcm8, data, {}, trailing);
    SampleRecord* s = Load(file);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 200u);
}

TEST_F(SampleFileTest, WavFromAnOpenFile)
{
    Bytes data;
    data.Fill(300, 0x90);
    Bytes whole = Wav(WavFormat(1, 1, 8000, 8), data);
    Bytes cut = whole;
    // One missing byte of the 300 is enough for a refusal.
    cut.b.resize(cut.b.size() - 1);
    for (Bytes* file : {&whole, &cut}) {
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(file->b.data(), 1, file->b.size(), f);
        // Writing leaves the position at the end, and the loader is to read from the start.
        std::rewind(f);
        SampleRecord* s = LoadSampleFile(f, IO_FILE, 0);
        // Closed before the checks, so the values compared below come from the record alone.
        std::fclose(f);
        if (file == &cut) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        // The fixture's Load reads memory only, so this record is put on the list by hand.
        loaded.push_back(s);
        EXPECT_EQ(s->length, 300u);
        EXPECT_EQ(Value(s, 299), 0x10);
    }
}
