/*
 * Checks that a sample record written as a RIFF file by SaveSampleFile comes back unchanged
 * through LoadSampleFile, and that unusable records, small buffers and damaged files are refused
 * with 0 or null. MakeSample builds the records by hand, and the fixture's `loaded` list takes
 * them over so that they are freed before the engine shuts down. The last test frees one sample
 * itself and then looks at the engine's voices.
 */
#include "file_builder.h"

using namespace tessel;

namespace {

// A stand-alone sample as the engine holds it, allocated through the hooks so
// that FreeSampleFile can release it.
SampleRecord* MakeSample(uint32_t length, uint8_t flags)
{
    uint32_t width = (flags & SAMPLE_16BIT) ? 2 : 1;
    auto* s = static_cast<SampleRecord*>(engine.hooks.allocate(SAMPLE_RECORD_SIZE));
    std::memset(static_cast<void*>(s), 0, SAMPLE_RECORD_SIZE);
    std::memcpy(s->magic, "SAMP", 4);
    s->chunkSize = 56;
    std::strcpy(s->name, "tone");
    s->length = length;
    s->flags = flags;
    s->loadFlags = LOAD_CONVERTED;
    s->defaultVolume = 48;
    s->c5Speed = 11025;
    // The length counts values, so the width turns it into bytes; 31 more values of room follow
    // the counted ones.
    auto* data = static_cast<uint8_t*>(engine.hooks.allocate((length + 31) * width));
    for (uint32_t k = 0; k < (length + 31) * width; ++k) data[k] = static_cast<uint8_t>(k * 13);
    s->data = data;
    return s;
}

}  // namespace

TEST_F(SampleFileTest, AsRoundTrip)
{
    for (uint8_t flags : {uint8_t(0), uint8_t(SAMPLE_16BIT | SAMPLE_STEREO)}) {
        SampleRecord* original = MakeSample(1000, flags);
        loaded.push_back(original);
        uint32_t width = (flags & SAMPLE_16BIT) ? 2 : 1;
        // Without a destination the call only returns the size the file would have.
        uint32_t size = SaveSampleFile(original, nullptr, 0, 0);
        // 12 bytes of RIFF header, 8 of chunk id and size and 56 of sample fields make 76. The
        // length already covers both channels, so the 16-bit stereo case gives 2076 bytes, not
        // 4076.
        EXPECT_EQ(size, 76 + 1000 * width);
        Bytes file;
        // The ten spare bytes show whether the save writes past its own size; they also stay
        // behind the RIFF data when the file is loaded.
        file.Fill(size + 10, 0xEE);
        EXPECT_EQ(SaveSampleFile(original, file.b.data(), IO_MEMORY, size + 10), size);
        EXPECT_EQ(engine.memoryStream.current - engine.memoryStream.base, size);
        EXPECT_EQ(file.b[size], 0xEE);
        EXPECT_EQ(std::memcmp(file.b.data(), "RIFF", 4), 0);
        EXPECT_EQ(file.b[4] | (file.b[5] << 8), static_cast<int>(size - 8));
        EXPECT_EQ(file.b[16] | (file.b[17] << 8), static_cast<int>(56 + 1000 * width));
        // The chunk size in the file includes the sample data, but the record in memory must still
        // say 56 after the save.
        EXPECT_EQ(original->chunkSize, 56u);

        SampleRecord* copy = Load(file);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::memcmp(copy, original, 56), 0);
        EXPECT_EQ(std::memcmp(copy->data, original->data, 1000 * width), 0);
    }
}

TEST_F(SampleFileTest, AsSaveRefusals)
{
    SampleRecord* sample = MakeSample(100, 0);
    loaded.push_back(sample);
    Bytes small;
    // The file would need 76 + 100 = 176 bytes.
    small.Fill(100, 0);
    // The buffer is too small for the file: the save fails rather than cut it.
    EXPECT_EQ(SaveSampleFile(sample, small.b.data(), IO_MEMORY, 100), 0u);
    EXPECT_EQ(SaveSampleFile(nullptr, nullptr, 0, 0), 0u);
    SampleRecord empty{};
    EXPECT_EQ(SaveSampleFile(&empty, nullptr, 0, 0), 0u);
    // The magic alone is not enough: the length is still zero and the data pointer null.
    std::memcpy(empty.magic, "SAMP", 4);
    EXPECT_EQ(SaveSampleFile(&empty, nullptr, 0, 0), 0u);
    EXPECT_EQ(FreeSampleFile(&empty), ERR_BAD_ARGUMENT);
    EXPECT_EQ(FreeSampleFile(nullptr), ERR_BAD_ARGUMENT);
}

TEST_F(SampleFileTest, DamagedAsFilesGiveNull)
{
    SampleRecord* sample = MakeSample(100, 0);
    loaded.push_back(sample);
    Bytes good;
    good.Fill(SaveSampleFile(sample, nullptr, 0, 0), 0);
    SaveSampleFile(sample, good.b.data(), IO_MEMORY, static_cast<uint32_t>(good.b.size()));

    Bytes truncated = good;
    truncated.b.resize(150);
    Bytes longChunk = good;
    // The true size is 56 + 100 = 156.
    longChunk.b[16] = 200;  // the chunk claims more than the file holds
    Bytes longLength = good;
    // The chunk starts at 12 and the length lies 40 bytes into it; 100 becomes 200.
    longLength.b[12 + 40] = 200;  // more values than the chunk holds
    Bytes other;
    other.Chunk("junk", Bytes{}.Fill(5, 1));
    other = Riff("ASFF", other);
    Bytes table[] = {truncated, longChunk, longLength, other};
    for (size_t k = 0; k < std::size(table); ++k) EXPECT_EQ(Load(table[k]), nullptr) << k;

    // An unknown chunk before the sample is passed over.
    Bytes skipped;
    skipped.Chunk("junk", Bytes{}.Fill(6, 1));
    // Copying from offset 12 drops the old RIFF header, and Riff then writes one with the new
    // size.
    skipped.b.insert(skipped.b.end(), good.b.begin() + 12, good.b.end());
    skipped = Riff("ASFF", skipped);
    ASSERT_NE(Load(skipped), nullptr);
}

TEST_F(SampleFileTest, FreeingStopsTheVoicesThatPlayIt)
{
    ASSERT_EQ(SetEffectVoiceCount(3), 1);
    SampleRecord* sample = MakeSample(100, SAMPLE_LOOP);
    SampleRecord* other = MakeSample(100, SAMPLE_LOOP);
    // Only `other` goes on the list; `sample` is freed below and must not be freed again in
    // TearDown.
    loaded.push_back(other);
    ASSERT_NE(PlayEffectSample(0, sample, RATE_DEFAULT, 255, 255, 0), nullptr);
    ASSERT_NE(PlayEffectSample(0, other, RATE_DEFAULT, 255, 255, 0), nullptr);
    ASSERT_NE(PlayEffectSample(0, sample, RATE_DEFAULT, 255, 255, 1), nullptr);
    EXPECT_EQ(FreeSampleFile(sample), ENGINE_OK);
    EXPECT_EQ(engine.voices[0].active, 0);
    EXPECT_EQ(engine.voices[1].active, 0xFF);
    EXPECT_EQ(engine.voices[2].active, 0);
}
