// The routines against the plain arithmetic they stand for: the wide families
// against their tables for every volume row, every 16-bit value and 8-bit values
// with and without the cosine blend; the packed family against its saturating
// formulas; with surround, and piece lengths that end inside the vector body
// and in each tail. Steps are 16.16: those whose low byte is 0 are the 8.8 steps,
// the others need the whole fraction, which carries into the weights' byte.
#include <algorithm>
#include <cstring>

#include "mixer_fixture.h"

namespace tessel {

namespace {

// What the tables add for one frame of a piece, read the plain way.
int32_t TableValue(const MixPiece& piece, unsigned row, uint32_t index, unsigned fraction)
{
    if (piece.sixteenBit)
        return TableMultiply(row, static_cast<const int16_t*>(piece.data)[index]);
    const auto* bytes = static_cast<const uint8_t*>(piece.data);
    unsigned column = bytes[index];
    if (piece.interpolate) {
        const uint8_t* cosine = CosineRow(fraction >> 4);
        column = (cosine[2 * bytes[index]] + cosine[2 * bytes[index + 1] + 1]) & 0xFF;
    }
    return SignedVolumeRow(row)[column];
}

void ExpectTableSums(const MixPiece& piece, uint32_t frames, const uint8_t* mix)
{
    const bool stereo = engine.mixFamily->channels == 2;
    const auto* acc = reinterpret_cast<const int32_t*>(mix);
    uint64_t at = (static_cast<uint64_t>(piece.position) << 16) | piece.fraction;
    for (uint32_t frame = 0; frame < frames; ++frame, at += piece.step) {
        const auto index = static_cast<uint32_t>(at >> 16);
        const auto fraction = static_cast<unsigned>(at >> 8 & 0xFF);
        if (!stereo) {
            ASSERT_EQ(acc[frame], TableValue(piece, (piece.left + piece.right) / 2u / GAIN_STEP, index, fraction))
                << frame;
            continue;
        }
        ASSERT_EQ(acc[2 * frame], TableValue(piece, piece.left / GAIN_STEP, index, fraction)) << frame;
        const int32_t right = TableValue(piece, piece.right / GAIN_STEP, index, fraction);
        ASSERT_EQ(acc[2 * frame + 1], piece.surround ? -right : right) << frame;
    }
    // Nothing written past the piece.
    ASSERT_EQ(acc[frames * (stereo ? 2 : 1)], 0);
}

}  // namespace

TEST_F(MixerTest, WideRoutinesAddExactlyTheTableValues)
{
    constexpr uint32_t VALUES = 65536;
    std::vector<int16_t> words(VALUES + 8);
    std::vector<uint8_t> bytes(VALUES + 8);
    // Longer pieces than the engine's mix buffer holds.
    std::vector<uint8_t> sums((VALUES + 8) * 8);
    for (uint32_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<int16_t>(i);
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    }
    struct Case {
        uint32_t options;
        bool sixteenBit, interpolate, surround;
        uint32_t step;
    };
    // 16-bit data at step 1 meet every value once, and just below it all but a
    // few; 8-bit data at uneven steps meet every fraction row.
    const Case cases[] = {
        {MIX_STEREO | MIX_16BIT, true, false, false, 0x10000},  {MIX_STEREO | MIX_16BIT, true, false, true, 0x10000},
        {MIX_STEREO | MIX_16BIT, false, false, false, 0x14D00}, {MIX_STEREO | MIX_16BIT, false, true, false, 0xAD00},
        {MIX_STEREO | MIX_16BIT, false, true, true, 0xAD00},    {MIX_16BIT, true, false, false, 0x10000},
        {MIX_16BIT, false, false, false, 0x14D00},              {MIX_16BIT, false, true, false, 0xAD00},
        {MIX_STEREO | MIX_16BIT, true, false, true, 0xFF3B},    {MIX_STEREO | MIX_16BIT, false, true, false, 0xAD61},
        {MIX_STEREO | MIX_16BIT, false, false, true, 0x14D9F},  {MIX_16BIT, true, false, false, 0xFF3B},
        {MIX_16BIT, false, true, false, 0xAD61},
    };
    for (const Case& c : cases) {
        SetUp();
        Start(c.options | MIX_INTERPOLATE);
        for (unsigned left = 0; left <= 64; ++left) {
            MixPiece piece{};
            piece.data = c.sixteenBit ? static_cast<const void*>(words.data()) : bytes.data();
            piece.fraction = 0x4DC5;
            piece.step = c.step;
            piece.left = static_cast<uint16_t>(left * GAIN_STEP);
            piece.right = static_cast<uint16_t>((64 - left) * GAIN_STEP);
            piece.sixteenBit = c.sixteenBit;
            piece.interpolate = c.interpolate;
            piece.surround = c.surround;
            // Long enough to cover the values, and one, two or three frames of tail.
            const uint32_t frames = (c.sixteenBit ? VALUES - 4 : 4096) + 1 + left % 3;
            std::fill(sums.begin(), sums.end(), uint8_t{0});
            const uint8_t* end = engine.mixFamily->mixVoice(piece, sums.data(), frames);
            ASSERT_EQ(end - sums.data(), static_cast<ptrdiff_t>(frames * 4 * engine.mixFamily->channels));
            ExpectTableSums(piece, frames, sums.data());
            if (HasFatalFailure()) {
                ADD_FAILURE() << "options " << c.options << " sixteenBit " << c.sixteenBit << " interpolate "
                              << c.interpolate << " surround " << c.surround << " left " << left;
                return;
            }
        }
    }
}

// Gains between two whole steps give sums between theirs, halfway for half a
// step, in both wide families and for both data widths; at the top the tables'
// row 64 (63.875 steps) holds.
TEST_F(MixerTest, WideRoutinesScaleByFractionsOfAStep)
{
    static const int16_t words[8] = {20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000};
    static const int8_t bytes[8] = {100, 100, 100, 100, 100, 100, 100, 100};
    for (const uint32_t options : {uint32_t{MIX_STEREO | MIX_16BIT}, uint32_t{MIX_16BIT}}) {
        SetUp();
        Start(options);
        for (const bool sixteenBit : {true, false}) {
            const auto sum = [&](unsigned gain) {
                MixPiece piece{};
                piece.data = sixteenBit ? static_cast<const void*>(words) : bytes;
                piece.sixteenBit = sixteenBit;
                piece.step = 0x10000;
                piece.left = piece.right = static_cast<uint16_t>(gain);
                std::fill(mix.begin(), mix.begin() + 64, uint8_t{0});
                engine.mixFamily->mixVoice(piece, mix.data(), 5);
                int32_t last;
                std::memcpy(&last, mix.data() + 4 * 4 * engine.mixFamily->channels, 4);
                return static_cast<double>(last);
            };
            for (const unsigned step : {0u, 1u, 31u, 63u}) {
                const double low = sum(step * GAIN_STEP), high = sum((step + 1) * GAIN_STEP);
                const double half = sum(step * GAIN_STEP + GAIN_STEP / 2);
                EXPECT_LT(low, half) << options << " " << sixteenBit << " step " << step;
                EXPECT_LT(half, high) << options << " " << sixteenBit << " step " << step;
                if (step < 63) {
                    EXPECT_NEAR(half, (low + high) / 2, 1.0) << options << " " << sixteenBit << " " << step;
                }
            }
            EXPECT_EQ(sum(64 * GAIN_STEP), sum(64 * GAIN_STEP - GAIN_STEP / 8));
        }
    }
}

// A ramp that stands still mixes exactly what the family's walk mixes at its
// gains, for every family, kind of data, surround and write, in the vector
// body and the tails; one that moves plays each frame at the gain it has got
// to, rising frame by frame.
TEST_F(MixerTest, RampRoutinesFollowTheirWalks)
{
    struct Family {
        uint32_t options;
        bool packed, shuffle;
    };
    const Family families[] = {{MIX_16BIT | MIX_INTERPOLATE, false, false},
                               {MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, false, false},
                               {MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, true, false},
                               {MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, true, true}};
    std::vector<int16_t> words(96);
    std::vector<int8_t> bytes(96);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<int16_t>(i * 40503u);
        bytes[i] = static_cast<int8_t>(words[i] >> 8);
    }
    for (const Family& f : families) {
        SetUp();
        Start(f.options, f.packed, f.shuffle);
        const size_t frameBytes = size_t{engine.mixFamily->channels} * engine.mixFamily->accumulatorBytes;
        for (int variant = 0; variant < 16; ++variant) {
            for (const uint32_t frames : {1u, 3u, 4u, 7u, 8u, 13u, 21u}) {
                MixPiece piece{};
                piece.sixteenBit = variant & 1;
                piece.interpolate = variant & 2;
                piece.surround = (variant & 4) && engine.mixFamily->channels == 2;
                piece.write = variant & 8 ? MIX_WRITE_STORE : MIX_WRITE_ADD;
                piece.data = piece.sixteenBit ? static_cast<const void*>(words.data()) : bytes.data();
                piece.step = 0xB3C1;
                piece.fraction = 0x1234;
                piece.left = 20000;
                piece.right = 32768;
                std::vector<uint8_t> walked(frames * frameBytes + 16), ramped;
                for (size_t i = 0; i < walked.size(); ++i) walked[i] = static_cast<uint8_t>(i * 37);
                ramped = walked;
                engine.mixFamily->mixVoice(piece, walked.data(), frames);
                piece.rampLeft = uint32_t{piece.left} << 16;
                piece.rampRight = uint32_t{piece.right} << 16;
                engine.mixFamily->mixRamp(piece, ramped.data(), frames);
                ASSERT_EQ(ramped, walked) << f.options << " " << f.packed << f.shuffle << " variant " << variant
                                          << " frames " << frames;
            }
        }
        // From silence to full over 21 frames of one value: each frame at least
        // as loud as the last, the first quiet, the last near full.
        static const int16_t steady[32] = {20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000,
                                           20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000,
                                           20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000};
        MixPiece piece{};
        piece.data = steady;
        piece.sixteenBit = true;
        piece.step = 0x10000;
        piece.write = MIX_WRITE_STORE;
        piece.rampLeft = piece.rampRight = 1u << 16;
        piece.rampLeftStep = piece.rampRightStep = static_cast<int32_t>(int64_t{32767} * 65536 / 21);
        engine.mixFamily->mixRamp(piece, mix.data(), 21);
        const auto level = [&](uint32_t frame) {
            if (engine.mixFamily->accumulatorBytes == 2) return int64_t{reinterpret_cast<const int16_t*>(mix.data())[2 * frame]};
            return int64_t{reinterpret_cast<const int32_t*>(mix.data())[frame * engine.mixFamily->channels]} - 0x10000000;
        };
        for (uint32_t frame = 1; frame < 21; ++frame) EXPECT_GE(level(frame), level(frame - 1)) << f.options << " " << frame;
        EXPECT_LT(level(0) * 10, level(20)) << f.options;
    }
}

// One frame of the packed family, as its formulas give it.
void PackedFrame(const MixPiece& piece, uint64_t at, int16_t* acc)
{
    const auto index = static_cast<uint32_t>(at >> 16);
    const auto f = static_cast<int32_t>(at >> 8 & 0xFF);
    const uint32_t next = piece.interpolate ? index + 1 : index;
    int32_t s0, s1;
    if (piece.sixteenBit) {
        s0 = static_cast<const int16_t*>(piece.data)[index];
        s1 = static_cast<const int16_t*>(piece.data)[next];
    } else {
        s0 = static_cast<const int8_t*>(piece.data)[index] * 256;
        s1 = static_cast<const int8_t*>(piece.data)[next] * 256;
    }
    const int32_t v = piece.interpolate ? (s0 * (255 - f) * 128 + s1 * f * 128) >> 15 : (s0 * 32767) >> 15;
    const int32_t gainLeft = std::min<int32_t>(piece.left, 32767);
    const int32_t gainRight = std::clamp(piece.surround ? -piece.right : piece.right, -32768, 32767);
    acc[0] = static_cast<int16_t>(std::clamp(acc[0] + ((v * gainLeft) >> 16), -32768, 32767));
    acc[1] = static_cast<int16_t>(std::clamp(acc[1] + ((v * gainRight) >> 16), -32768, 32767));
}

// Both ways of gathering the values, for steps on both sides of where the
// shuffle walk hands over to the gather walk, and pieces ending inside the
// vector body and in each tail. The data ends exactly at the last value the
// piece reads, so a read past it is caught. The whole-fraction steps are the
// largest that fit each group of the shuffle walk and the next one up: the
// fraction's low bits decide whether a group's last value is still in the
// window.
TEST_F(MixerTest, PackedRoutinesFollowTheirFormulas)
{
    // Accumulators already near both ends, so additions saturate.
    std::vector<int16_t> start(2 * 4200), expected, got;
    for (size_t i = 0; i < start.size(); ++i)
        start[i] = static_cast<int16_t>(i * 2654435761u >> 16);
    const uint32_t steps[] = {
        // 8.8 steps at the handovers.
        0x100, 0x9600, 0xB500, 0xDB00, 0xDC00, 0x10000, 0x10100, 0x14D00, 0x22400, 0x22500, 0xBB800,
        // Whole-fraction steps: the largest for each data width, group and
        // interpolation setting, and the next.
        0x1, 0x9B3D, 26214, 26215, 30583, 30584, 56173, 56174, 61166, 61167, 65536, 65537, 131072, 131073,
        140434, 140435, 0xBB8AB};
    // The highest fraction puts a group's last value as far into the window as it goes.
    const uint16_t fractions[] = {0xC900, 0xFFFF};
    const uint32_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 4096, 4100};
    for (const bool shuffle : {false, true}) {
        Start(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, true, shuffle);
        ASSERT_EQ(engine.mixFamily, shuffle ? &packedShuffleFamily : &packedFamily);
        for (int variant = 0; variant < 8; ++variant) {
            MixPiece piece{};
            piece.sixteenBit = variant & 1;
            piece.interpolate = variant & 2;
            piece.surround = variant & 4;
            piece.position = 3;
            for (const uint32_t step : steps) {
                for (const uint16_t fraction : fractions) {
                    for (const uint32_t frames : lengths) {
                        piece.step = step;
                        piece.fraction = fraction;
                        const uint64_t from = (static_cast<uint64_t>(piece.position) << 16) | piece.fraction;
                        const size_t values = ((from + static_cast<uint64_t>(frames - 1) * step) >> 16) + 1 +
                                              (piece.interpolate ? 1 : 0);
                        std::vector<int16_t> words(values);
                        std::vector<int8_t> bytes(values);
                        for (size_t i = 0; i < values; ++i) {
                            words[i] = static_cast<int16_t>(i * 40503u);
                            bytes[i] = static_cast<int8_t>(words[i] >> 8);
                        }
                        piece.data = piece.sixteenBit ? static_cast<const void*>(words.data()) : bytes.data();
                        // Whole steps and the fractions between them.
                        piece.left = static_cast<uint16_t>(frames * 2731 % 32769);
                        piece.right = static_cast<uint16_t>(32768 - piece.left);
                        expected = start;
                        got = start;
                        uint64_t at = from;
                        for (uint32_t frame = 0; frame < frames; ++frame, at += step)
                            PackedFrame(piece, at, &expected[2 * frame]);
                        const uint8_t* end =
                            engine.mixFamily->mixVoice(piece, reinterpret_cast<uint8_t*>(got.data()), frames);
                        EXPECT_EQ(end, reinterpret_cast<uint8_t*>(got.data() + 2 * frames));
                        ASSERT_EQ(got, expected) << "shuffle " << shuffle << " variant " << variant << " step " << step
                                                 << " fraction " << fraction << " frames " << frames;
                    }
                }
            }
        }
        StopMixer();
    }
}

}  // namespace tessel
