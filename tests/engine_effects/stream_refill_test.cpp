/*
 * Checks what RefillStreams asks for while a looping stream buffer plays. A recording callback
 * stores each request and fills the buffer with a known byte, so a test can compare both the
 * request and the bytes that land in the sample. Three tests set the voice position by hand and
 * call the refill themselves; the last renders offline, so that playback itself crosses the
 * halves.
 */
#include "effects_fixture.h"
#include "sequencer/passes.h"

using namespace tessel;

namespace {

struct Request {
    VoiceRecord* voice;
    uint8_t* buffer;
    uint32_t bytes;
};

std::vector<Request> requests;
// SetUp does not reset this value, so a test that compares sample data sets it before the refill.
uint8_t fillByte = 0;
bool interleave = false;

// Records each request and fills the buffer: one byte value, or for stereo
// frames left = fillByte, right = fillByte + 1.
void* RecordRequest(VoiceRecord* voice, void* buffer, uint32_t bytes)
{
    requests.push_back({voice, static_cast<uint8_t*>(buffer), bytes});
    auto* out = static_cast<uint8_t*>(buffer);
    // With interleave set, odd offsets get the higher value: fillByte 7 writes 7, 8, 7, 8.
    for (uint32_t k = 0; k < bytes; ++k)
        out[k] = static_cast<uint8_t>(interleave && (k & 1) ? fillByte + 1 : fillByte);
    return nullptr;
}

class StreamTest : public EffectsTest {
protected:
    void SetUp() override
    {
        // The engine is started first, because the callback is installed into the running engine
        // and each test gets a fresh one.
        EffectsTest::SetUp();
        requests.clear();
        interleave = false;
        ASSERT_EQ(SetStreamCallback(RecordRequest), ENGINE_OK);
    }
};

}  // namespace

TEST_F(StreamTest, MonoBufferAsksForTheHalfPlaybackLeft)
{
    TestSample sample(65536, SAMPLE_LOOP | SAMPLE_UNSIGNED, LOAD_STREAM_BUFFER);
    VoiceRecord* v = PlayEffectSample(0, &sample.record, RATE_DEFAULT, 255, 255, 0);
    ASSERT_NE(v, nullptr);
    // Half of the 65,536 values: a stream begins in its second half.
    EXPECT_EQ(v->sampleStart, 32768u);

    // The last position of the first half, one short of the point where that half becomes free to
    // refill.
    v->position = 32767;
    RefillStreams();
    EXPECT_TRUE(requests.empty());

    fillByte = 0x90;  // unsigned: arrives as signed 0x10
    v->position = 32768;
    RefillStreams();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].voice, v);
    EXPECT_EQ(requests[0].buffer, sample.data.data());
    EXPECT_EQ(requests[0].bytes, 32768u);
    EXPECT_EQ(sample.data[0], 0x10);
    EXPECT_EQ(sample.data[32767], 0x10);
    // The first value of the second half is untouched, so the fill stopped exactly at the
    // boundary.
    EXPECT_EQ(sample.data[32768], 0);

    RefillStreams();  // same half: nothing more to ask for
    EXPECT_EQ(requests.size(), 1u);

    v->position = 0;  // wrapped
    RefillStreams();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].buffer, sample.data.data() + 32768);
    EXPECT_EQ(requests[1].bytes, 32768u);

    // A disabled or stopped stream is left alone.
    v->position = 40000;
    // At 40000 the first half is due again, so an enabled, playing voice would add a third request
    // here.
    SetVoiceEnabled(v, 0);
    RefillStreams();
    SetVoiceEnabled(v, 1);
    StopEffect(v);
    RefillStreams();
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(StreamTest, SixteenBitBufferCountsBytes)
{
    TestSample sample(65536, SAMPLE_LOOP | SAMPLE_16BIT, LOAD_STREAM_BUFFER);
    VoiceRecord* v = PlayEffectSample(0, &sample.record, RATE_DEFAULT, 255, 255, 0);
    // Positions count values while requests count bytes: the free half is 32,768 values, or 65,536
    // bytes.
    v->position = 40000;
    RefillStreams();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].buffer, sample.data.data());
    EXPECT_EQ(requests[0].bytes, 65536u);
}

TEST_F(StreamTest, StereoBufferSplitsFramesIntoBothChannels)
{
    // 32,768 values per channel; the frames arrive in the tail behind the right one.
    TestSample sample(65536, SAMPLE_LOOP | SAMPLE_STEREO, LOAD_STREAM_BUFFER, 32799);
    VoiceRecord* right = PlayEffectSample(0, &sample.record, RATE_DEFAULT, 255, 255, 0);
    ASSERT_EQ(right, Slot(1));
    VoiceRecord* left = Slot(0);
    EXPECT_EQ(left->ownerStamp, OWNER_STREAMED);
    EXPECT_EQ(right->ownerStamp, OWNER_PROTECTED);

    interleave = true;
    fillByte = 7;
    // Each channel has 32,768 values, so its second half starts at 16384. The free half is 16,384
    // frames of two bytes, which makes the 32,768 bytes asked for.
    left->position = 16384;
    RefillStreams();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].voice, left);
    EXPECT_EQ(requests[0].buffer, sample.data.data() + 65536);
    EXPECT_EQ(requests[0].bytes, 32768u);
    EXPECT_EQ(sample.data[0], 7);
    EXPECT_EQ(sample.data[16383], 7);
    EXPECT_EQ(sample.data[16384], 0);
    EXPECT_EQ(sample.data[32768], 8);
    EXPECT_EQ(sample.data[32768 + 16383], 8);
    EXPECT_EQ(sample.data[32768 + 16384], 0);

    fillByte = 3;
    // Back in the first half, so the second half of each channel is filled: 16384 to 32767 on the
    // left, 49152 to 65535 on the right.
    left->position = 100;
    RefillStreams();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(sample.data[16384], 3);
    EXPECT_EQ(sample.data[32767], 3);
    EXPECT_EQ(sample.data[49152], 4);
    EXPECT_EQ(sample.data[65535], 4);
    EXPECT_EQ(sample.data[0], 7);
}

TEST_F(StreamTest, PlayingStreamAsksForEachHalfInTurn)
{
    TestSample sample(65536, SAMPLE_LOOP | SAMPLE_16BIT, LOAD_STREAM_BUFFER);
    ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 22050), ENGINE_OK);
    ASSERT_NE(PlayEffectSample(0, &sample.record, 22050, 64, 32, 0), nullptr);
    // Four bytes a frame: two channels of 16 bits.
    std::vector<uint8_t> out(4 * 4096);
    // The sample plays at the output rate of 22050, so one frame advances the position by about
    // one value.
    for (int pass = 0; pass < 25; ++pass) RenderOffline(out.data(), 4096);  // 102,400 frames
    StopOfflineRender();
    // Playback entered the second half near frame 32,768, wrapped near 65,536 and
    // entered the second half again near 98,304.
    ASSERT_EQ(requests.size(), 3u);
    const uint8_t* halves[] = {sample.data.data(), sample.data.data() + 65536, sample.data.data()};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(requests[k].buffer, halves[k]) << k;
        EXPECT_EQ(requests[k].bytes, 65536u);
    }
}
