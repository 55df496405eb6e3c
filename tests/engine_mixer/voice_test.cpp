// The voice step (sample end, loop, ping-pong) and the per-piece volumes.
#include <cstring>

#include "formats/playback.h"
#include "mixer_fixture.h"

namespace tessel {
namespace {

// Mono, full volume: an 8-bit value s adds s * g(31) to its accumulator, so the
// values a voice read can be told back from the mix buffer.
class VoiceStepTest : public MixerTest {
protected:
    void SetUp() override
    {
        MixerTest::SetUp();
        Start(MIX_16BIT);
    }
    std::vector<int> ReadValues(VoiceRecord& voice, uint32_t frames)
    {
        std::vector<int32_t> acc(frames, 0);
        MixVoice(voice, reinterpret_cast<uint8_t*>(acc.data()), frames);
        std::vector<int> values;
        for (int32_t a : acc)
            values.push_back(a / (31 * 1024));
        return values;
    }
};

TEST_F(VoiceStepTest, UnloopedSampleIsMixedUpToItsFirstTailValue)
{
    std::vector<int8_t> data(1000 + 32, 0);
    for (int i = 0; i < 1000; ++i)
        data[i] = static_cast<int8_t>(1 + i % 100);
    data[1000] = 77;  // a tail value, to see that it is read once
    VoiceRecord& voice = Voice(0, data.data(), 1000);
    const std::vector<int> values = ReadValues(voice, 1100);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[999], 100);
    EXPECT_EQ(values[1000], 77);
    for (int i = 1001; i < 1100; ++i)
        ASSERT_EQ(values[i], 0) << i;
    EXPECT_EQ(voice.active, 0);
}

TEST_F(VoiceStepTest, LoopShorterThanOneStepStillWraps)
{
    std::vector<int8_t> data(64, 5);
    VoiceRecord& voice = Voice(0, data.data(), 12, 5 * 256 + 128, SAMPLE_LOOP);
    voice.loopStart = 10;
    for (int round = 0; round < 50; ++round) {
        ReadValues(voice, 3);
        ASSERT_EQ(voice.active, 0xFF);
        ASSERT_GE(voice.position, 10u);
        ASSERT_LT(voice.position, 12u);
    }
}

TEST_F(VoiceStepTest, PingPongPlaysTheReversedTailThenWraps)
{
    // Values carry their index; behind the loop end the reader stores the loop
    // reversed (virtual 200..299 = 199..100), then forward again.
    std::vector<int8_t> data(400, 0);
    for (int i = 0; i < 200; ++i)
        data[i] = static_cast<int8_t>(i / 2);
    for (int i = 0; i < 100; ++i)
        data[200 + i] = data[199 - i];
    for (int i = 0; i < 32; ++i)
        data[300 + i] = data[100 + i];
    VoiceRecord& voice = Voice(0, data.data(), 200, 256, SAMPLE_LOOP | SAMPLE_PINGPONG);
    voice.loopStart = 100;
    const std::vector<int> values = ReadValues(voice, 420);
    for (int frame = 0; frame < 200; ++frame)
        ASSERT_EQ(values[frame], frame / 2) << frame;
    for (int frame = 200; frame < 300; ++frame)
        ASSERT_EQ(values[frame], (399 - frame) / 2) << frame;
    for (int frame = 300; frame < 400; ++frame)
        ASSERT_EQ(values[frame], (frame - 200) / 2) << frame;
    EXPECT_EQ(voice.active, 0xFF);
    EXPECT_EQ(voice.position, 220u);  // inside the reversed half, left as it is
}

TEST_F(VoiceStepTest, ZeroStepHoldsAConstantValueAndMutedVoicesAdvance)
{
    std::vector<int8_t> data(40, 9);
    VoiceRecord& still = Voice(0, data.data(), 8, 0);
    const std::vector<int> values = ReadValues(still, 50);
    for (int v : values)
        ASSERT_EQ(v, 9);
    EXPECT_EQ(still.position, 0u);

    VoiceRecord& muted = Voice(1, data.data(), 8, 256 + 64);
    muted.enabled = 0;
    for (int v : ReadValues(muted, 4))
        EXPECT_EQ(v, 0);
    EXPECT_EQ(muted.position, 5u);
    EXPECT_EQ(muted.positionFraction >> 8, 0u);
}

// With the song's fine pitch a voice advances by the whole step fraction, frame
// by frame and across pieces; without it by the fraction's high byte only, and
// the position fraction's low byte stays as it was.
TEST_F(VoiceStepTest, FinePitchAdvancesByTheWholeFraction)
{
    std::vector<int8_t> data(4096 + 32);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<int8_t>(1 + i % 100);
    struct Case {
        bool fine;
        uint8_t integer;
        uint16_t fraction, startFraction;
    };
    for (const Case& c : {Case{true, 0, 0x80FF, 0x1234}, Case{false, 0, 0x80FF, 0x1234}, Case{true, 1, 0x0001, 0xFFFF},
                          Case{false, 1, 0x00FF, 0x00FF}, Case{true, 2, 0xABCD, 0}}) {
        engine.playback.behaviours = c.fine ? PLAY_FINE_PITCH : Behaviours{};
        VoiceRecord& voice = Voice(0, data.data(), 4096);
        voice.position = 0;
        voice.stepInteger = c.integer;
        voice.stepFraction = c.fraction;
        voice.positionFraction = c.startFraction;
        const uint64_t step = (uint64_t{c.integer} << 16) | (c.fine ? c.fraction : c.fraction & 0xFF00);
        uint64_t at = c.startFraction;
        // Two calls, so the second piece starts where the first left the voice.
        std::vector<int> values = ReadValues(voice, 700);
        const std::vector<int> more = ReadValues(voice, 300);
        values.insert(values.end(), more.begin(), more.end());
        for (size_t frame = 0; frame < values.size(); ++frame, at += step)
            ASSERT_EQ(values[frame], data[at >> 16]) << c.fine << " " << c.fraction << " frame " << frame;
        EXPECT_EQ(voice.position, at >> 16) << c.fine << " " << c.fraction;
        EXPECT_EQ(voice.positionFraction, at & 0xFFFF) << c.fine << " " << c.fraction;
    }
}

struct PanCase {
    uint8_t group, volume, envelope, fade, pan, panEnvelope;
    int left, right;
    bool surround;
};

TEST_F(MixerTest, PieceVolumesFollowTheScaleFunction)
{
    Start(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE);
    const PanCase cases[] = {
        {64, 64, 64, 64, 32, 32, 32, 31, false},    // full settings: V = 63
        {64, 64, 64, 64, 0, 32, 63, 0, false},
        {64, 64, 64, 64, 64, 32, 0, 63, false},
        {64, 64, 64, 64, 0xA0, 32, 32, 31, true},   // surround at centre
        {32, 64, 64, 64, 32, 32, 16, 16, false},    // music volume 64
        {64, 40, 32, 64, 32, 32, 10, 9, false},     // T(63,40)=39, T(39,32)=19
        {64, 64, 64, 64, 32, 64, 1, 62, false},     // pan envelope full right: +31
        {64, 64, 64, 64, 16, 0, 63, 0, false},      // depth 32, offset -16
        {64, 64, 64, 64, 48, 48, 8, 55, false},     // depth 32, offset +8
        {64, 64, 64, 64, 100, 32, 0, 63, false},    // out-of-range pan clamps to 64
    };
    for (const PanCase& c : cases) {
        VoiceRecord voice{};
        voice.groupVolume = c.group;
        voice.volume = c.volume;
        voice.volumeEnvelope = static_cast<uint16_t>(c.envelope << 8);
        voice.fadeVolume = static_cast<uint16_t>(c.fade << 8);
        voice.pan = c.pan;
        voice.panEnvelope = static_cast<uint16_t>(c.panEnvelope << 8);
        MixPiece piece{};
        PieceVolumes(voice, piece);
        EXPECT_EQ(piece.left, c.left * GAIN_STEP) << int(c.pan) << " " << int(c.volume);
        EXPECT_EQ(piece.right, c.right * GAIN_STEP) << int(c.pan) << " " << int(c.volume);
        EXPECT_EQ(piece.surround, c.surround);
    }

    // Mono output ignores surround: the voice mixes as at centre pan, both
    // sides half of V rounded down to a whole step.
    SetUp();
    Start(MIX_16BIT, true);
    EXPECT_EQ(engine.mixFamily, &monoFamily);
    VoiceRecord voice{};
    voice.groupVolume = 64;
    voice.volume = 64;
    voice.volumeEnvelope = 0x4000;
    voice.fadeVolume = 0x4000;
    voice.panEnvelope = 0x2000;
    voice.pan = 0xA0;
    MixPiece piece{};
    PieceVolumes(voice, piece);
    EXPECT_FALSE(piece.surround);
    EXPECT_EQ(piece.left, 31 * GAIN_STEP);
    EXPECT_EQ(piece.right, 31 * GAIN_STEP);
}

// The tracker profile's gains: the product of every factor with its fraction
// and the pan, rounded once to 512ths of a step. The classic rules would round
// each step down: volume 1, an envelope of 1/64 and a fade of 1/128 were silent
// and volume 3 played as 2.
TEST_F(MixerTest, FineVolumesKeepTheFractionsToTheGains)
{
    struct Case {
        uint8_t volume;
        uint16_t group, envelope, fade;  // 16384 full
        uint8_t pan;
        uint16_t panEnvelope;  // 8192 centre
        unsigned left, right;
    };
    const Case cases[] = {
        {1, 16384, 16384, 16384, 32, 8192, 256, 256},
        {3, 16384, 16384, 16384, 32, 8192, 768, 768},
        {64, 16384, 16384, 16384, 0, 8192, 32768, 0},
        {64, 16384, 16384, 16384, 64, 8192, 0, 32768},
        {33, 12288, 16384, 16384, 32, 8192, 6336, 6336},    // under a group volume of 48: 24.75 steps
        {64, 16384, 256, 16384, 32, 8192, 256, 256},        // an envelope of 1/64
        {64, 16384, 16384, 128, 32, 8192, 128, 128},        // a fade of 1/128
        {64, 16384, 16384, 16384, 16, 16384, 16384, 16384}, // the envelope's full right moves pan 16 to the centre
        {10, 16384, 16384, 16384, 48, 8192, 1280, 3840},
        {2, 16384, 16384, 16384, 0xA0, 8192, 512, 512},     // surround, at the centre
    };
    Start(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE);
    engine.playback.behaviours = PLAY_FINE_VOLUME;
    for (const Case& c : cases) {
        VoiceRecord& voice = engine.voices[0];
        voice.volume = c.volume;
        engine.trackerVoices[0].groupGain = c.group;
        voice.volumeEnvelope = c.envelope;
        voice.fadeVolume = c.fade;
        voice.pan = c.pan;
        voice.panEnvelope = c.panEnvelope;
        MixPiece piece{};
        PieceVolumes(voice, piece);
        EXPECT_EQ(piece.left, c.left) << int(c.volume) << " pan " << int(c.pan);
        EXPECT_EQ(piece.right, c.right) << int(c.volume) << " pan " << int(c.pan);
    }
}

TEST_F(MixerTest, InterpolationOnlyAtOrBelow181Of256)
{
    struct Case {
        uint8_t integer, fraction;
        bool interpolate;
    };
    Start(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE);
    for (const Case& c : {Case{0, 179, true}, Case{0, 181, true}, Case{0, 182, false},
                          Case{0, 192, false}, Case{1, 0, false}}) {
        VoiceRecord voice{};
        voice.stepInteger = c.integer;
        voice.stepFraction = static_cast<uint16_t>(c.fraction << 8 | 0xFF);
        MixPiece piece{};
        PieceVolumes(voice, piece);
        EXPECT_EQ(piece.interpolate, c.interpolate) << int(c.fraction);
    }
    SetUp();
    Start(MIX_STEREO | MIX_16BIT);
    VoiceRecord slow{};
    slow.stepFraction = 100 << 8;
    MixPiece piece{};
    PieceVolumes(slow, piece);
    EXPECT_FALSE(piece.interpolate);
}

}  // namespace
}  // namespace tessel
