/*
 * Tests how ReadSampleData turns raw bytes into a stored block: it decodes deltas and unsigned
 * values, splits stereo, cuts loops to the data and adds a tail behind the end. Each test passes
 * literal bytes to Read and checks the record and block against values worked out by hand. The
 * record is a fixture member, so a test that reads twice releases the first block in between, and
 * TearDown releases the last.
 */
#include <cstring>
#include <vector>

#include "core/stream.h"
#include "engine_fixture.h"
#include "formats/loader.h"

using namespace tessel;

namespace {

class SampleDataTest : public EngineTest {
protected:
    // The block came from the engine's hooks, so it goes back before the base class tears down.
    void TearDown() override
    {
        engine.hooks.release(sample.data);
        EngineTest::TearDown();
    }

    // Leaves loadFlags alone, so a LOAD_CONVERTED from an earlier read still holds for the next
    // one unless the test clears it.
    int Read(std::vector<uint8_t> bytes, uint32_t length, uint8_t flags, uint32_t loopStart = 0,
             uint32_t loopEnd = 0)
    {
        file = std::move(bytes);
        sample.length = length;
        sample.flags = flags;
        sample.loopStart = loopStart;
        sample.loopEnd = loopEnd;
        void* stream = SelectStream(file.data(), IO_MEMORY, static_cast<uint32_t>(file.size()));
        return ReadSampleData(&sample, stream);
    }

    // The count is in bytes and may reach into the tail, but not past it.
    std::vector<uint8_t> Bytes(size_t count) const
    {
        const auto* data = static_cast<const uint8_t*>(sample.data);
        return std::vector<uint8_t>(data, data + count);
    }

    alignas(8) SampleRecord sample = {};
    std::vector<uint8_t> file;
};

TEST_F(SampleDataTest, EmptySampleHasNoBlock)
{
    EXPECT_EQ(Read({1, 2}, 0, SAMPLE_LOOP, 0, 2), ENGINE_OK);
    EXPECT_EQ(sample.data, nullptr);
    // The record was zeroed, and an empty sample does not get the magic.
    EXPECT_NE(std::memcmp(sample.magic, "SAMP", 4), 0);
    EXPECT_EQ(sample.flags & SAMPLE_LOOP, 0);
}

TEST_F(SampleDataTest, LoopsAreCutToTheData)
{
    EXPECT_EQ(Read({1, 2, 3, 4}, 4, SAMPLE_LOOP, 1, 9), ENGINE_OK);
    EXPECT_EQ(sample.loopEnd, 4u);
    EXPECT_TRUE(sample.flags & SAMPLE_LOOP);
    // Forward loop b c d: the tail repeats it.
    EXPECT_EQ(Bytes(11), (std::vector<uint8_t>{1, 2, 3, 4, 2, 3, 4, 2, 3, 4, 2}));
    EXPECT_EQ(std::memcmp(sample.magic, "SAMP", 4), 0);
    EXPECT_EQ(sample.chunkSize, 56u);
    engine.hooks.release(sample.data);

    // The end is cut from 9 to 4, which equals the start. The empty loop loses both flags, and the
    // tail is 31 zeros.
    EXPECT_EQ(Read({1, 2, 3, 4}, 4, SAMPLE_LOOP | SAMPLE_PINGPONG, 4, 9), ENGINE_OK);
    EXPECT_EQ(sample.flags & (SAMPLE_LOOP | SAMPLE_PINGPONG), 0);
    EXPECT_EQ(Bytes(35), (std::vector<uint8_t>(4 + 31, 0) = [] {
        std::vector<uint8_t> v(35, 0);
        v[0] = 1, v[1] = 2, v[2] = 3, v[3] = 4;
        return v;
    }()));
    engine.hooks.release(sample.data);

    // A loop that ends before its start is no loop either.
    EXPECT_EQ(Read({1, 2, 3, 4}, 4, SAMPLE_LOOP, 3, 2), ENGINE_OK);
    EXPECT_EQ(sample.flags & SAMPLE_LOOP, 0);
}

TEST_F(SampleDataTest, ValuesBehindTheLoopEndBecomeTail)
{
    // Values 3 to 6 lie behind the loop end of 2. They are dropped, and the tail repeats 1, 2 in
    // their place.
    EXPECT_EQ(Read({1, 2, 3, 4, 5, 6}, 6, SAMPLE_LOOP | 0x80, 0, 2), ENGINE_OK);
    EXPECT_EQ(sample.length, 2u);
    EXPECT_EQ(Bytes(6), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2}));
}

TEST_F(SampleDataTest, PingPongTail)
{
    const std::vector<uint8_t> loop = {10, 20, 30, 40};
    ASSERT_EQ(Read(loop, 4, SAMPLE_LOOP | SAMPLE_PINGPONG, 0, 4), ENGINE_OK);
    // d c b a, a b c d, d c b a, ... for 31 + 4 values.
    std::vector<uint8_t> expected = loop;
    // i = 0 to 3 gives 40, 30, 20, 10 and i = 4 to 7 gives 10, 20, 30, 40, so the end values
    // appear twice at each turn.
    for (int i = 0; i < 35; ++i) {
        bool backward = (i / 4) % 2 == 0;
        expected.push_back(loop[backward ? 3 - i % 4 : i % 4]);
    }
    EXPECT_EQ(Bytes(39), expected);
}

TEST_F(SampleDataTest, SixteenBitDeltas)
{
    // Words 0x0100, 0x0100, 0xFF00: as word deltas 0x0100, 0x0200, 0x0100.
    std::vector<uint8_t> bytes = {0x00, 0x01, 0x00, 0x01, 0x00, 0xFF};
    // With SAMPLE_PANNED the sum runs over whole words: 0x0200 + 0xFF00 wraps to 0x0100.
    ASSERT_EQ(Read(bytes, 3, SAMPLE_DELTA | SAMPLE_16BIT | SAMPLE_PANNED), ENGINE_OK);
    EXPECT_EQ(Bytes(6), (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x02, 0x00, 0x01}));
    EXPECT_EQ(sample.flags & SAMPLE_DELTA, 0);
    EXPECT_TRUE(sample.loadFlags & LOAD_CONVERTED);
    // Three values take 6 bytes and the 31 tail values 62.
    EXPECT_EQ(Bytes(6 + 62).back(), 0);
    engine.hooks.release(sample.data);
    // With LOAD_CONVERTED still set, the next read would keep its bytes undecoded.
    sample.loadFlags = 0;

    // The same bytes as a running sum of byte deltas.
    ASSERT_EQ(Read(bytes, 3, SAMPLE_DELTA | SAMPLE_16BIT), ENGINE_OK);
    // The sum runs over single bytes: 0, 1, 1, 2, 2, and then 2 + 0xFF wraps to 1.
    EXPECT_EQ(Bytes(6), (std::vector<uint8_t>{0x00, 0x01, 0x01, 0x02, 0x02, 0x01}));
}

TEST_F(SampleDataTest, EightBitDeltaAndUnsigned)
{
    ASSERT_EQ(Read({0x10, 0x10, 0xF0, 0x00}, 4, SAMPLE_DELTA | SAMPLE_UNSIGNED), ENGINE_OK);
    // The deltas are summed first, to 0x10, 0x20, 0x10, 0x10, and then the top bit of each value
    // is flipped.
    EXPECT_EQ(Bytes(4), (std::vector<uint8_t>{0x90, 0xA0, 0x90, 0x90}));
    EXPECT_EQ(sample.flags & (SAMPLE_DELTA | SAMPLE_UNSIGNED), 0);
    engine.hooks.release(sample.data);
    sample.loadFlags = 0;
    ASSERT_EQ(Read({0x00, 0x80, 0xFF, 0x7F}, 2, SAMPLE_UNSIGNED | SAMPLE_16BIT), ENGINE_OK);
    // The words 0x8000 and 0x7FFF become 0x0000 and 0xFFFF; in 16-bit data the flip touches just
    // the high byte.
    EXPECT_EQ(Bytes(4), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
}

TEST_F(SampleDataTest, StereoIsDeinterleaved)
{
    ASSERT_EQ(Read({1, 0, 2, 0, 3, 0, 4, 0}, 4, SAMPLE_STEREO | SAMPLE_16BIT), ENGINE_OK);
    // The length of 4 counts both channels: the frames (1, 2) and (3, 4) become left 1, 3 and
    // right 2, 4.
    EXPECT_EQ(Bytes(8), (std::vector<uint8_t>{1, 0, 3, 0, 2, 0, 4, 0}));
    EXPECT_TRUE(sample.loadFlags & LOAD_CONVERTED);
    engine.hooks.release(sample.data);
    // Data that is already converted stays as it is.
    ASSERT_EQ(Read({1, 2, 3, 4}, 4, SAMPLE_STEREO), ENGINE_OK);
    EXPECT_EQ(Bytes(4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(SampleDataTest, StreamBufferKeepsItsCodingFlags)
{
    sample.loadFlags = LOAD_STREAM_BUFFER;
    ASSERT_EQ(Read({5, 5, 5}, 3, SAMPLE_DELTA | SAMPLE_STEREO), ENGINE_OK);
    // The ring has a fixed size, whatever the three bytes of input would give.
    EXPECT_EQ(sample.length, 65536u);
    EXPECT_EQ(sample.loopEnd, 65536u);
    EXPECT_TRUE(sample.flags & SAMPLE_LOOP);
    EXPECT_TRUE(sample.flags & SAMPLE_DELTA);
    EXPECT_EQ(sample.loadFlags & LOAD_CONVERTED, 0);
    // The stereo tail of 32799 values continues the ring from its start.
    std::vector<uint8_t> all = Bytes(65536 + 32799);
    EXPECT_EQ(all[0], 5);
    EXPECT_EQ(all[1], 10);  // left 5 5 0 ..., one running sum
    EXPECT_EQ(all[32768], 15);  // right 5 0 ..., the sum goes on
    EXPECT_EQ(all[65536], all[0]);
    EXPECT_EQ(all.back(), all[32798]);
}

TEST_F(SampleDataTest, TruncatedDataGivesAShorterSample)
{
    std::vector<uint8_t> bytes(10, 7);
    // The huge length shrinks to the 10 bytes present, and the loop end follows it.
    ASSERT_EQ(Read(bytes, 0x10000000, SAMPLE_LOOP, 2, 0x0FFFFFFF), ENGINE_OK);
    EXPECT_EQ(sample.length, 10u);
    EXPECT_EQ(sample.loopEnd, 10u);
    engine.hooks.release(sample.data);
    ASSERT_EQ(Read({}, 50, 0), ENGINE_OK);
    EXPECT_EQ(sample.data, nullptr);
}

TEST_F(SampleDataTest, LengthBeyondAnyBlockIsCutToTheData)
{
    // A length whose block could not be addressed still reads what is there.
    std::vector<uint8_t> bytes(64, 5);
    for (uint8_t flags : {uint8_t{0}, uint8_t{SAMPLE_16BIT}}) {
        ASSERT_EQ(Read(bytes, 0xFFFFFFF0u, flags | SAMPLE_LOOP, 4, 0xFFFFFFF0u), ENGINE_OK);
        // The 64 bytes hold 32 values of 16 bits.
        uint32_t values = flags ? 32u : 64u;
        EXPECT_EQ(sample.length, values);
        EXPECT_EQ(sample.loopEnd, values);
        EXPECT_EQ(Bytes(1)[0], 5);
        engine.hooks.release(sample.data);
        // Cleared so that TearDown does not release the same block again.
        sample.data = nullptr;
    }
}

void* NoMemory(uint32_t) { return nullptr; }

TEST_F(SampleDataTest, AllocationFailure)
{
    engine.hooks.allocate = NoMemory;
    EXPECT_EQ(Read({1, 2}, 2, 0), ERR_NO_SAMPLE_MEMORY);
    EXPECT_EQ(sample.data, nullptr);
    // Puts the working hook back before the fixture tears down.
    engine.hooks.allocate = defaultStreamHooks.allocate;
}

}  // namespace
