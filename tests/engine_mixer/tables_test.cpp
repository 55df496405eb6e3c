// The tables built at mixer start, the conversions and the three families on
// known voices.
#include <cmath>
#include <cstring>

#include "mixer_fixture.h"

namespace tessel {
namespace {

// A row's gain is its volume times 1024, except that row 64 uses 65408 instead of 65536. Signed
// entries hold byte times gain, unsigned ones that product divided by 256: byte 200 in row 10
// gives 200 * 10240 / 256 = 8000.
TEST_F(MixerTest, VolumeTablesFollowTheRowGains)
{
    Start(MIX_STEREO | MIX_16BIT);
    EXPECT_EQ(SignedVolumeRow(64)[127], 8306816);
    EXPECT_EQ(SignedVolumeRow(63)[127], 127 * 64512);
    EXPECT_EQ(SignedVolumeRow(64)[0x80], -128 * 65408);
    EXPECT_EQ(UnsignedVolumeRow(64)[255], 255 * 65408 / 256);
    EXPECT_EQ(UnsignedVolumeRow(10)[200], 200 * 10240 / 256);
    // Negative bytes are where the rounding shows: 0xFF is -1, and in row 40 the shift gives -1,
    // as floor(-0.625) does, where a truncating division would give 0.
    for (unsigned b = 0; b < 256; ++b) {
        EXPECT_EQ(SignedVolumeRow(0)[b], 0);
        // Byte 2 of a signed entry is the scale function.
        EXPECT_EQ(static_cast<int8_t>(SignedVolumeRow(40)[b] >> 16),
                  static_cast<int8_t>(std::floor(static_cast<int8_t>(b) * 40960.0 / 65536.0)));
    }
}

// Silence sits at entry 4096, and two neighbouring entries share one output byte: 3840 and 3841
// lie 256 and 255 below the middle and both give -128. Entries further out repeat the end values.
// Unsigned output is the same curve with the top bit flipped.
TEST_F(MixerTest, ClipTableEndsForSignedAndUnsignedOutput)
{
    struct Case {
        uint32_t options;
        uint8_t below, silence, low, high, above;
    };
    for (const Case& c : {Case{MIX_STEREO, 0x80, 0x00, 0x80, 0x7F, 0x7F},
                          Case{MIX_STEREO | MIX_UNSIGNED8, 0x00, 0x80, 0x00, 0xFF, 0xFF}}) {
        // Each case starts the mixer with other options, so SetUp is repeated before Start.
        SetUp();
        Start(c.options);
        const uint8_t* clip = ClipTable();
        EXPECT_EQ(clip[0], c.below);
        EXPECT_EQ(clip[3840], c.low);
        EXPECT_EQ(clip[3841], c.low);
        EXPECT_EQ(clip[4096], c.silence);
        EXPECT_EQ(clip[4351], c.high);
        EXPECT_EQ(clip[8191], c.above);
    }
}

// A row interleaves two tables: entry 2 * b weighs the first value, entry 2 * b + 1 the second.
// Weights are 64ths and the product is truncated: row 1 turns 100 into 100 * 63 / 64 = 98.
TEST_F(MixerTest, CosineRowsBlendInSixteenSteps)
{
    Start(MIX_STEREO | MIX_16BIT);
    const int weights[16] = {64, 63, 62, 59, 55, 50, 44, 38, 32, 26, 20, 14, 9, 5, 2, 1};
    for (int j = 0; j < 16; ++j) {
        const uint8_t* row = CosineRow(j);
        EXPECT_EQ(static_cast<int8_t>(row[2 * 100]), 100 * weights[j] / 64) << j;
    }
    // Row 8: floor(s0 / 2) + s1 - floor(s1 / 2).
    const uint8_t* row8 = CosineRow(8);
    for (int s0 : {-128, -37, 0, 55, 127})
        for (int s1 : {-128, -1, 0, 99, 127}) {
            // The index needs the unsigned byte, as -37 would point before the row; it becomes
            // 219. The sum is cut to its low eight bits and read as signed.
            const int blended = static_cast<int8_t>(
                row8[2 * static_cast<uint8_t>(s0)] + row8[2 * static_cast<uint8_t>(s1) + 1]);
            // The second value gets what rounding its half down leaves over, so two equal values
            // blend to themselves: 127 and 127 give 63 + 127 - 63 = 127. For -37 and 99 the result
            // is -19 + 99 - 49 = 31.
            EXPECT_EQ(blended, static_cast<int>(std::floor(s0 / 2.0) + s1 - std::floor(s1 / 2.0)));
        }
    // Row 0 returns the first value exactly.
    EXPECT_EQ(static_cast<int8_t>(CosineRow(0)[2 * 0xC0] + CosineRow(0)[2 * 0x40 + 1]), -64);
}

// Accumulators m (unbiased) and the bytes they convert to.
TEST_F(MixerTest, WideConversionClipsAndKeepsTheLowByte)
{
    Start(MIX_STEREO | MIX_16BIT);
    struct Case {
        int32_t m;
        uint16_t out16;
    };
    // One 16-bit output unit is 512 accumulator units. Out of range, only the high byte is
    // clipped: 40000 is 0x9C40, so the result is 0x7F40 and not 0x7FFF. The last two cases would
    // fall on clip entries 20480 and -12288, far outside the table, and must still give the end
    // values.
    const Case cases[] = {
        {0, 0x0000}, {512 * 1000, 1000}, {-512 * 1000, static_cast<uint16_t>(-1000)},
        {512 * 32767, 0x7FFF}, {512 * 40000, static_cast<uint16_t>(0x7F00 | ((40000) & 0xFF))},
        {-512 * 40000, static_cast<uint16_t>(0x8000 | ((-40000) & 0xFF))}, {1 << 30, 0x7F00},
        {-(1 << 30), 0x8000},
    };
    auto* acc = reinterpret_cast<int32_t*>(mix.data());
    // The bias 0x10000000 shifted down by 16 bits is 4096, the silent entry of the clip table.
    for (size_t i = 0; i < std::size(cases); ++i)
        acc[i] = 0x10000000 + cases[i].m;
    engine.mixFamily->convert[1](mix.data(), ring.data(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(static_cast<uint16_t>(Sample16(i, 0, 1)), cases[i].out16) << cases[i].m;

    // An 8-bit output unit is 131072, two clip entries. 100 units reach entry 4096 + 200, which
    // gives 100; -200 units reach entry 3696, below 3840, and clip to -128.
    acc[0] = 0x10000000 + 131072 * 100;
    acc[1] = 0x10000000 - 131072 * 200;
    engine.mixFamily->convert[0](mix.data(), ring.data(), 2);
    EXPECT_EQ(static_cast<int8_t>(ring[0]), 100);
    EXPECT_EQ(static_cast<int8_t>(ring[1]), -128);
}

// One 8-bit voice of value 127 for a frame, in each family.
TEST_F(MixerTest, FamiliesAddAKnownVoice)
{
    static const int8_t data[4] = {127, 0, 0, 0};
    // Mono takes half of V = 63 rounded down, 31 steps. The packed family widens the byte first:
    // 127 * 256 * 32767 / 32768 is 32511, and 32511 * 32256 >> 16 gives 16001.
    struct Case {
        uint32_t options;
        bool packed;
        int32_t left, right;
    };
    // Full volume hard left: V = 63 all on the left.
    for (const Case& c : {Case{MIX_STEREO | MIX_16BIT, false, 127 * 64512, 0},
                          Case{MIX_16BIT, false, 127 * 31 * 1024, 0},
                          Case{MIX_STEREO | MIX_16BIT, true, (127 * 256 * 32767 / 32768) * (63 * 512) >> 16, 0}}) {
        SetUp();
        Start(c.options, c.packed);
        VoiceRecord& voice = Voice(0, data, 1);
        voice.pan = 0;
        MixPiece piece{};
        piece.data = data;
        piece.step = 0x10000;
        PieceVolumes(voice, piece);
        // mixVoice adds to what the buffer holds, so the buffer is cleared first. Without a bias
        // the sums compare directly.
        std::memset(mix.data(), 0, 64);
        // The returned pointer lies just past the last accumulator written, here one frame on.
        uint8_t* end = engine.mixFamily->mixVoice(piece, mix.data(), 1);
        const uint32_t channels = engine.mixFamily->channels;
        EXPECT_EQ(end - mix.data(), static_cast<ptrdiff_t>(channels * engine.mixFamily->accumulatorBytes));
        if (engine.mixFamily->accumulatorBytes == 4) {
            const auto* acc = reinterpret_cast<const int32_t*>(mix.data());
            EXPECT_EQ(acc[0], c.left);
            // Mono has one accumulator per frame, so the right value of its case is not compared.
            if (channels == 2) {
                EXPECT_EQ(acc[1], c.right);
            }
        } else {
            const auto* acc = reinterpret_cast<const int16_t*>(mix.data());
            EXPECT_EQ(acc[0], c.left);
            EXPECT_EQ(acc[1], c.right);
        }
    }
}

// Surround at centre: half the volume on each side, the right one inverted, for
// 8-bit and 16-bit data.
TEST_F(MixerTest, StereoSurroundInvertsTheRightChannel)
{
    Start(MIX_STEREO | MIX_16BIT);
    static const int8_t bytes[4] = {127, 0, 0, 0};
    static const int16_t words[4] = {0x1234, 0, 0, 0};
    // This is a copy, so setting the pan leaves the engine's own voice as it was.
    VoiceRecord voice = Voice(0, bytes, 1);
    voice.pan = 0xA0;
    MixPiece piece{};
    PieceVolumes(voice, piece);
    ASSERT_TRUE(piece.surround);
    piece.data = bytes;
    piece.step = 0x10000;
    auto* acc = reinterpret_cast<int32_t*>(mix.data());
    std::memset(mix.data(), 0, 64);
    engine.mixFamily->mixVoice(piece, mix.data(), 1);
    // V = 63 does not halve evenly: the left side gets 32 steps, the right side 31.
    EXPECT_EQ(acc[0], 127 * 32 * 1024);
    EXPECT_EQ(acc[1], -127 * 31 * 1024);

    // Volumes, step and surround carry over from the 8-bit run; only the data and its width
    // change.
    piece.data = words;
    piece.sixteenBit = true;
    std::memset(mix.data(), 0, 64);
    engine.mixFamily->mixVoice(piece, mix.data(), 1);
    // A 16-bit value is mixed as signed high byte times gain plus unsigned low byte times gain /
    // 256: 18 * 32768 + 52 * 128 = 596480.
    EXPECT_EQ(acc[0], 0x12 * 32768 + 0x34 * 32768 / 256);
    EXPECT_EQ(acc[1], -(0x12 * 31744 + 0x34 * 31744 / 256));
}

TEST_F(MixerTest, PackedFamilySaturatesAndInterpolatesLinearly)
{
    Start(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, true);
    EXPECT_EQ(engine.mixFamily, &packedFamily);
    static const int16_t loud[16] = {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767,
                                     32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767};
    MixPiece piece{};
    piece.data = loud;
    piece.step = 0x10000;
    piece.left = 64 * GAIN_STEP;
    piece.right = 64 * GAIN_STEP;
    piece.sixteenBit = true;
    piece.surround = true;
    std::memset(mix.data(), 0, 64);
    // One voice at full gain adds about half the 16-bit range, so two still fit and the third
    // would reach about 49149 without saturation. Surround drives the right side to the negative
    // end.
    for (int voice = 0; voice < 3; ++voice)
        engine.mixFamily->mixVoice(piece, mix.data(), 5);
    const auto* acc = reinterpret_cast<const int16_t*>(mix.data());
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(acc[2 * frame], 32767) << frame;
        EXPECT_EQ(acc[2 * frame + 1], -32768) << frame;
    }

    // Halfway between 0 and 100 (8-bit): v = 12800, times the gain of 64.
    static const int8_t ramp[8] = {0, 100, 0, 100, 0, 100, 0, 100};
    // A fresh piece drops the 16-bit and surround flags of the first half. The step of two values
    // keeps the fraction at one half, so frames read at 0.5, 2.5 and 4.5, each between a 0 and a
    // 100. The result is 6399, not 6400, as the full gain counts as 32767.
    piece = MixPiece{};
    piece.data = ramp;
    piece.fraction = 0x8000;
    piece.step = 0x20000;
    piece.left = 64 * GAIN_STEP;
    piece.interpolate = true;
    std::memset(mix.data(), 0, 64);
    engine.mixFamily->mixVoice(piece, mix.data(), 3);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(acc[2 * frame], (12800 * 32767) >> 16) << frame;
        EXPECT_EQ(acc[2 * frame + 1], 0);
    }
}

// The wide and packed families agree on a sine to within rounding.
TEST_F(MixerTest, WideAndPackedFamiliesAgreeOnASine)
{
    std::vector<int16_t> sine(2048 + 8);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<int16_t>(20000 * std::sin(i * 0.05));
    std::vector<int16_t> outputs[2];
    for (int packed = 0; packed < 2; ++packed) {
        SetUp();
        Start(MIX_STEREO | MIX_16BIT, packed == 1);
        // The step of 333/256 takes 1000 frames through about 1301 values, so neither pass reaches
        // the sample's end.
        VoiceRecord& voice = Voice(engine.effectVoiceCount, sine.data(), 2048, 256 + 77, SAMPLE_16BIT);
        voice.pan = 20;
        RenderMusic(ring.data(), 1000);
        outputs[packed].assign(reinterpret_cast<int16_t*>(ring.data()),
                               reinterpret_cast<int16_t*>(ring.data()) + 2000);
    }
    int worst = 0;
    for (size_t i = 0; i < 2000; ++i)
        worst = std::max(worst, std::abs(outputs[0][i] - outputs[1][i]));
    EXPECT_LE(worst, 3);
    // Two silent outputs would agree as well, so the peak must show that the voice was heard.
    EXPECT_GT(*std::max_element(outputs[0].begin(), outputs[0].end()), 4000);
}

}  // namespace
}  // namespace tessel
