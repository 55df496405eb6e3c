// The effect echo: constants, the taps of a click, and what it leaves alone.
#include <cstring>

#include "mixer_fixture.h"

namespace tessel {
namespace {

EchoParams DemoEcho()
{
    EchoParams params{};
    params.feedback = 45;
    params.cutoff = 6000;
    const uint32_t taps[6][2] = {{120, 20}, {131, 19}, {242, 18}, {353, 17}, {464, 16}, {575, 15}};
    std::memcpy(params.taps, taps, sizeof taps);
    return params;
}

class EchoTest : public MixerTest {
protected:
    // One effect voice that clicks once: a single value, then its zero tail.
    void Click(int8_t value = 127)
    {
        click[0] = value;
        VoiceRecord& voice = Voice(0, click, 1);
        voice.ownerStamp = 3;
        voice.pan = 0;
    }
    int8_t click[8] = {};
};

TEST_F(EchoTest, DemoRecordGivesTheDerivedConstants)
{
    engine.effectVoiceCount = 1;
    Start(MIX_STEREO | MIX_16BIT);
    EchoParams params = DemoEcho();
    ASSERT_EQ(SetEcho(&params), ENGINE_OK);
    const EchoConfig& config = *engine.echo.config;
    const uint8_t gains[6] = {12, 12, 11, 10, 10, 9};
    EXPECT_EQ(std::memcmp(config.tapGain, gains, 6), 0);
    EXPECT_EQ(config.feedback, 28);
    EXPECT_EQ(config.cutoff, 34);
    EXPECT_EQ(config.tapOffset[0], 2646u);
    EXPECT_EQ(config.packedForm, 0);

    params.cutoff = 20000;
    SetEcho(&params);
    EXPECT_EQ(params.cutoff, 11025u);
    EXPECT_EQ(engine.echo.config->cutoff, 64);
    ASSERT_EQ(SetEcho(nullptr), ENGINE_OK);
    EXPECT_EQ(engine.echo.config, nullptr);
}

// A click at frame 0 comes back first at the first tap's delay, and again at
// the later taps; nothing sounds in between. Both accumulator forms.
TEST_F(EchoTest, ClickEchoesAtTheTapDelays)
{
    for (bool packed : {false, true}) {
        SetUp();
        engine.effectVoiceCount = 1;
        Start(MIX_STEREO | MIX_16BIT, packed);
        EchoParams params = DemoEcho();
        SetEcho(&params);
        EXPECT_EQ(engine.echo.config->packedForm, packed ? 1 : 0);
        Click();
        const uint32_t frames = 14000;
        RenderEffects(ring.data(), frames);
        EXPECT_GT(Sample16(0, 0), 5000);
        const uint32_t taps[6] = {2646, 2888, 5336, 7783, 10231, 12678};
        for (uint32_t frame = 2; frame < taps[0]; ++frame)
            ASSERT_EQ(Sample16(frame, 0), 0) << frame;
        int previous = 1 << 30;
        for (uint32_t tap : taps) {
            int peak = 0;
            for (uint32_t frame = tap; frame < tap + 40; ++frame)
                peak = std::max(peak, std::abs(static_cast<int>(Sample16(frame, 0))));
            EXPECT_GT(peak, 0) << tap << (packed ? " packed" : " wide");
            EXPECT_LE(peak, previous) << tap;
            previous = peak;
            // The echo is heard on both sides, the dry click on the left only.
            EXPECT_NE(Sample16(tap + 1, 1), 0) << tap;
        }
    }
}

TEST_F(EchoTest, EchoOffAndMusicAloneEqualTheDryMix)
{
    static const int8_t level[8] = {60, 60, 60, 60, 60, 60, 60, 60};
    for (bool packed : {false, true}) {
        SetUp();
        engine.effectVoiceCount = 1;
        Start(MIX_STEREO | MIX_16BIT, packed);
        engine.playing = 1;
        Voice(1, level, 4, 0);
        Click();
        RenderMusic(ring.data(), 6000);
        RenderEffects(ring.data(), 6000);
        const std::vector<uint8_t> dry(ring.begin(), ring.begin() + 24000);

        // An echo switched on and off again changes nothing.
        EchoParams params = DemoEcho();
        SetUp();
        engine.effectVoiceCount = 1;
        Start(MIX_STEREO | MIX_16BIT, packed);
        engine.playing = 1;
        SetEcho(&params);
        SetEcho(nullptr);
        Voice(1, level, 4, 0);
        Click();
        RenderMusic(ring.data(), 6000);
        RenderEffects(ring.data(), 6000);
        EXPECT_EQ(std::vector<uint8_t>(ring.begin(), ring.begin() + 24000), dry);

        // With the echo on and only music playing, the music is not echoed.
        SetUp();
        engine.effectVoiceCount = 1;
        Start(MIX_STEREO | MIX_16BIT, packed);
        engine.playing = 1;
        Voice(1, level, 4, 0);
        RenderMusic(ring.data(), 6000);
        const std::vector<uint8_t> music(ring.begin(), ring.begin() + 24000);
        SetEcho(&params);
        RenderEffects(ring.data(), 6000);
        EXPECT_EQ(std::vector<uint8_t>(ring.begin(), ring.begin() + 24000), music);
    }
}

}  // namespace
}  // namespace tessel
