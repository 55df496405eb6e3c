// The sixteen effect numbers.
#include "effect_fixture.h"

namespace tessel::test {
namespace {

using Effects = EffectFixture;

// When both nibbles are set the upward slide wins, so 0x12 turns 10 into 11 instead of 9. Results
// stay within 0 to 64, and the first tick of a row slides nothing. The two combined effects read
// their parameter the same way, so 0x40 adds 4.
TEST_F(Effects, VolumeSlides)
{
    struct Case {
        uint8_t command, param;
        unsigned tick;
        uint8_t before, after;
    };
    for (Case c : {Case{VolumeSlide, 0x12, 1, 10, 11}, Case{VolumeSlide, 0x0F, 1, 20, 5},
                   Case{VolumeSlide, 0x0F, 1, 10, 0}, Case{VolumeSlide, 0x00, 1, 10, 10},
                   Case{VolumeSlide, 0xF0, 1, 60, 64}, Case{VolumeSlide, 0x12, 0, 10, 10},
                   Case{VibratoVolumeSlide, 0x03, 2, 10, 7},
                   Case{TonePortamentoVolumeSlide, 0x40, 2, 10, 14}}) {
        Restart();
        Voice().volume = Voice().baseVolume = c.before;
        Voice().basePeriod = Voice().period = 4000;
        // Only the tone portamento case uses the target and speed. At speed 1 the period moves 16
        // from 4000, far short of 3000; arriving would clear the effect and fail the last check.
        Voice().portaTarget = 3000;
        Voice().portaSpeed = 1;
        Run(c.command, c.param, c.tick);
        EXPECT_EQ(Voice().volume, c.after) << int(c.command) << " " << int(c.param);
        EXPECT_EQ(Voice().baseVolume, c.after) << int(c.command) << " " << int(c.param);
        EXPECT_FALSE(Cleared());
    }
}

TEST_F(Effects, PortamentosSlideToTheLimits)
{
    // A slide moves 16 period units per parameter step, so 0x02 takes 5000 to 4968. It stops at
    // 1814 going up and 13696 going down: 2000 - 256 would be 1744 and is held at 1814.
    struct Case {
        uint8_t command, param;
        unsigned tick;
        uint16_t before, after;
    };
    for (Case c : {Case{PortamentoUp, 0x02, 1, 5000, 4968}, Case{PortamentoUp, 0x10, 3, 2000, 1814},
                   Case{PortamentoDown, 0x02, 1, 5000, 5032},
                   Case{PortamentoDown, 0x10, 5, 13600, 13696},
                   // Past the limit already: the room wraps and the slide goes on.
                   Case{PortamentoUp, 0x01, 1, 1800, 1784}, Case{PortamentoUp, 0x10, 0, 5000, 5000},
                   Case{PortamentoDown, 0x00, 1, 5000, 5000}}) {
        Restart();
        Voice().period = Voice().basePeriod = c.before;
        Run(c.command, c.param, c.tick);
        EXPECT_EQ(Voice().period, c.after) << int(c.command) << " " << int(c.param);
        EXPECT_EQ(Voice().basePeriod, c.after) << int(c.command) << " " << int(c.param);
    }
}

TEST_F(Effects, TonePortamentoReachesItsTargetAndClears)
{
    for (bool down : {true, false}) {
        Restart();
        Voice().period = Voice().basePeriod = down ? 5000 : 4000;
        Voice().portaTarget = down ? 4000 : 5000;
        // The first tick only stores the speed. Each later tick moves 0x20 * 16 = 512 units, so
        // 5000 becomes 4488.
        Run(TonePortamento, 0x20, 0);
        EXPECT_EQ(Voice().period, down ? 5000 : 4000);
        EXPECT_EQ(Voice().portaSpeed, 0x20);
        RunAt(1);
        EXPECT_EQ(Voice().period, down ? 4488 : 4512);
        EXPECT_EQ(Voice().basePeriod, Voice().period);
        // Another full step would give 3976 going down or 5024 going up. The slide lands on the
        // target instead and then clears the effect.
        RunAt(2);
        EXPECT_EQ(Voice().period, down ? 4000 : 5000);
        EXPECT_TRUE(Cleared());
    }
}

TEST_F(Effects, TonePortamentoWithoutSpeedUsesTheRememberedOne)
{
    Voice().period = Voice().basePeriod = 5000;
    Voice().portaTarget = 4000;
    Voice().portaSpeed = 2;
    Run(TonePortamento, 0x00, 1);
    EXPECT_EQ(Voice().period, 4968);

    // With the volume slide: the remembered speed, and the slide ends with the slide
    // of the pitch.
    Voice().portaSpeed = 0x40;
    Voice().volume = 30;
    // The parameter here is the volume slide alone. The remembered 0x40 allows 1024 units, more
    // than the 968 left from 4968, so the pitch arrives on this tick while the volume still drops
    // by 2.
    Run(TonePortamentoVolumeSlide, 0x02, 2);
    EXPECT_EQ(Voice().period, 4000);
    EXPECT_EQ(Voice().volume, 28);
    EXPECT_TRUE(Cleared());
    RunAt(3);
    EXPECT_EQ(Voice().volume, 28);
}

TEST_F(Effects, SetPanningTable)
{
    // The pairs fit four ranges: up to 128 the value is halved, rounding up; 129 to 131 lose 4 and
    // are then halved the same way; 132 to 196 only lose 4; from 197 on the result is 160.
    const uint8_t cases[][2] = {{0, 0},      {1, 1},      {127, 64},   {128, 64},
                                {129, 63},   {130, 63},   {131, 64},   {132, 128},
                                {0xA4, 160}, {196, 192},  {197, 160},  {0xFF, 160}};
    for (const auto& c : cases) {
        Run(SetPanning, c[0], 3);
        EXPECT_EQ(Voice().pan, c[1]) << int(c[0]);
        EXPECT_FALSE(Cleared());
    }
}

TEST_F(Effects, SampleOffsetRemembersAndStaysInTheSample)
{
    Voice().sampleEnd = 0x10000;
    Run(SampleOffset, 0x20, 0);
    EXPECT_EQ(Voice().position, 0x2000u);
    EXPECT_EQ(Voice().restarted, 1);
    EXPECT_TRUE(Cleared());
    Voice().position = 5;
    Run(SampleOffset, 0x00, 0);
    EXPECT_EQ(Voice().position, 0x2000u);
    Voice().sampleEnd = 0x1000;
    // 0xFF asks for 0xFF00, so the position is held at the last sample before the end, 0xFFF. The
    // memory keeps the parameter as given, not the limited position.
    Run(SampleOffset, 0xFF, 0);
    EXPECT_EQ(Voice().position, 0xFFFu);
    EXPECT_EQ(Voice().offsetMemory, 0xFF);
}

TEST_F(Effects, SetVolumeIsLimited)
{
    // 0x40 is exactly the limit of 64; the two values above it are held there.
    for (uint8_t param : {0x20, 0x40, 0x50, 0xFF}) {
        Run(SetVolume, param, 0);
        uint8_t expected = param < 64 ? param : 64;
        EXPECT_EQ(Voice().volume, expected);
        EXPECT_EQ(Voice().baseVolume, expected);
        EXPECT_TRUE(Cleared());
    }
}

TEST_F(Effects, EffectVoicesRunWhileNoSongPlays)
{
    // With two effect voices the music channels begin at voice 2. Stopping the song freezes the
    // music voice only, although both carry the same slide.
    engine.effectVoiceCount = 2;
    engine.playing = 0;
    VoiceRecord& effectVoice = engine.voices[1];
    effectVoice.volume = 10;
    effectVoice.effectCommand = VolumeSlide;
    effectVoice.effectParam = 0x10;
    VoiceRecord& music = engine.voices[2];
    music.volume = 10;
    music.effectCommand = VolumeSlide;
    music.effectParam = 0x10;
    RunAt(1);
    EXPECT_EQ(effectVoice.volume, 11);
    EXPECT_EQ(music.volume, 10);
}

}  // namespace
}  // namespace tessel::test
