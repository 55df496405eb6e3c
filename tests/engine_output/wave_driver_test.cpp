// The wave-output driver: opening and closing, the failures, and the two
// cursors the timer periods move.
#include <algorithm>

#include "core/atomics.h"
#include "output_fixture.h"

using namespace tessel;

namespace {

// 22,050 Hz stereo 16-bit: 88,200 bytes a second, a margin of 16,384 bytes,
// 40 ms of latency = 3,528 bytes.
constexpr uint32_t RING = 88200;
constexpr uint32_t MARGIN = 16384;
constexpr uint32_t LATENCY = 3528;

class WaveDriverTest : public OutputTest {
protected:
    void Open()
    {
        engine.mixRate = 22050;
        ASSERT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, 40), ENGINE_OK);
    }
};

TEST_F(WaveDriverTest, OpensLoopingTheRingAndNamesTheDriver)
{
    Open();
    EXPECT_EQ(engine.outputRunning, 1);
    EXPECT_STREQ(engine.driverName, "Windows Multimedia output driver 4.0");
    EXPECT_EQ(Wave().loop, engine.ringBuffer);
    EXPECT_EQ(Wave().loopLength, RING);
    EXPECT_EQ(engine.output.musicCursor, LATENCY);
    EXPECT_EQ(engine.output.effectsCursor, LATENCY);
    EXPECT_EQ(Wave().written, LATENCY);  // the silence before the first period
    EXPECT_NE(engine.output.timerId, nullptr);
    EXPECT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, 40), ERR_BUSY);
    EXPECT_EQ(Wave().opens, 1);

    ASSERT_EQ(CloseOutput(), ENGINE_OK);
    EXPECT_EQ(engine.outputRunning, 0);
    EXPECT_EQ(engine.driverName, nullptr);
    EXPECT_EQ(engine.output.waveDevice, nullptr);
    EXPECT_EQ(engine.output.timerId, nullptr);
    EXPECT_EQ(Wave().resets, 1);
    EXPECT_EQ(Wave().closes, 1);
}

TEST_F(WaveDriverTest, CloseWithNothingOpenChangesNothing)
{
    EXPECT_EQ(CloseOutput(), ENGINE_OK);
    EXPECT_EQ(Wave().resets + Wave().closes, 0);
    EXPECT_EQ(engine.driverName, nullptr);
}

TEST_F(WaveDriverTest, FailuresLeaveTheDeviceClosed)
{
    Wave().openResult = platform::WAVE_ERR_BAD_DEVICE;
    EXPECT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, 40), ERR_DEVICE);
    EXPECT_EQ(engine.outputRunning, 0);

    Wave().openResult = 0;
    Wave().playResult = platform::WAVE_ERR_NO_MEMORY;
    EXPECT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, 40), platform::WAVE_ERR_NO_MEMORY);
    EXPECT_FALSE(Wave().open);
    EXPECT_EQ(engine.outputRunning, 0);
    EXPECT_EQ(engine.output.waveDevice, nullptr);

    // No voices: the mixer refuses to start.
    Wave().playResult = 0;
    ASSERT_EQ(SetEffectVoiceCount(0), 0);
    EXPECT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, 40), ERR_BUSY);
    EXPECT_FALSE(Wave().open);
    EXPECT_EQ(engine.output.timerId, nullptr);
    EXPECT_EQ(engine.driverName, nullptr);
}

TEST_F(WaveDriverTest, PeriodsRenderMusicAlmostASecondAheadAndEffectsAfterTheLatency)
{
    Open();
    StoreRelaxed(engine.musicSynced, 1);
    const struct {
        uint32_t played, music, effects;
    } periods[] = {
        {0, RING - MARGIN, MARGIN + LATENCY},
        {8822, 8820 + RING - MARGIN, 8820 + MARGIN + LATENCY},  // rounded to a frame
        {RING + 100, 100 + RING - MARGIN, 100 + MARGIN + LATENCY},
        {2 * RING - 4000, RING - 4000 - MARGIN, (RING - 4000 + MARGIN + LATENCY) % RING},
    };
    for (const auto& p : periods) {
        Wave().played = p.played;
        Fire();
        EXPECT_EQ(engine.output.musicCursor, p.music) << p.played;
        EXPECT_EQ(engine.output.effectsCursor, p.effects) << p.played;
        // Handed over up to the effects, past which the next period mixes
        // more, counted from the position the period read.
        EXPECT_EQ(Wave().written, p.effects) << p.played;
        EXPECT_EQ(Wave().writtenFrom, p.played) << p.played;
    }
    // A failed position query skips the period.
    Wave().positionFails = true;
    Wave().played = 2 * RING;
    Fire();
    EXPECT_EQ(engine.output.effectsCursor, periods[3].effects);
}

// Asked for, the margin is a quarter of the latency, so effects are written
// just past the latency; the default stays the fixed one.
TEST_F(WaveDriverTest, TheMarginScaledToTheLatencyKeepsEffectsCloseToThePosition)
{
    EXPECT_EQ(SetWaveMargin(2), ERR_BAD_ARGUMENT);
    EXPECT_EQ(engine.output.waveMargin, WAVE_MARGIN_FIXED);
    ASSERT_EQ(SetWaveMargin(WAVE_MARGIN_LATENCY), ENGINE_OK);
    Open();
    StoreRelaxed(engine.musicSynced, 1);
    const uint32_t margin = LATENCY / 4 / 4 * 4;  // on a frame: 880 bytes
    for (uint32_t played : {0u, 8822u, RING + 100}) {
        Wave().played = played;
        Fire();
        const uint32_t p = played % RING / 4 * 4;
        EXPECT_EQ(engine.output.musicCursor, (p + RING - margin) % RING) << played;
        EXPECT_EQ(engine.output.effectsCursor, (p + margin + LATENCY) % RING) << played;
    }
    // Back to the default from the next period on.
    ASSERT_EQ(SetWaveMargin(WAVE_MARGIN_FIXED), ENGINE_OK);
    Wave().played = 2 * RING;
    Fire();
    EXPECT_EQ(engine.output.effectsCursor, MARGIN + LATENCY);
    // Made smaller again, the margin takes back nothing the device was handed:
    // the effects wait until the new target passes the old one.
    ASSERT_EQ(SetWaveMargin(WAVE_MARGIN_LATENCY), ENGINE_OK);
    Wave().played = 2 * RING + 4000;
    Fire();
    EXPECT_EQ(engine.output.effectsCursor, MARGIN + LATENCY);
    EXPECT_EQ(Wave().written, MARGIN + LATENCY);
    Wave().played = 2 * RING + MARGIN + 4000;
    Fire();
    EXPECT_EQ(engine.output.effectsCursor, MARGIN + 4000 + margin + LATENCY);
}

TEST_F(WaveDriverTest, TheRingPositionStaysContinuousWhenTheDeviceCountWraps)
{
    Open();
    StoreRelaxed(engine.musicSynced, 1);
    const uint64_t before = 4294967000u;  // 2^32 - 296
    Wave().played = static_cast<uint32_t>(before);
    Fire();
    const uint64_t after = before + 8820;  // past 2^32
    Wave().played = static_cast<uint32_t>(after);
    Fire();
    const uint32_t p = static_cast<uint32_t>(after % RING) / 4 * 4;
    EXPECT_EQ(engine.output.musicCursor, (p + RING - MARGIN) % RING);
    EXPECT_EQ(engine.output.effectsCursor, (p + MARGIN + LATENCY) % RING);
}

TEST_F(WaveDriverTest, AJumpRestartsMusicAtTheEffectsCursor)
{
    LoadSong();
    Open();
    Wave().played = 0;
    Fire();
    EXPECT_EQ(engine.musicSynced, 1);
    // The first period renders music from the effects cursor, nearly a second.
    Wave().played = 4400;
    Fire();
    const uint32_t ticksBefore = engine.tickStamp;
    const uint32_t effects = engine.output.effectsCursor;
    const uint32_t music = engine.output.musicCursor;

    ASSERT_EQ(SetMusicControl(1, 2), ENGINE_OK);
    EXPECT_EQ(engine.musicSynced, 0);
    Wave().played = 8800;
    Fire();
    EXPECT_EQ(engine.musicSynced, 1);
    // Music was rendered again from the old effects cursor, not from where it
    // had got to: about (music - effects) / 4 more frames than the position moved.
    const uint32_t frames = (engine.output.musicCursor - effects) / 4;
    const uint32_t ticks = engine.tickStamp - ticksBefore;
    EXPECT_NEAR(ticks, frames / engine.samplesPerTick, 2);
    EXPECT_GT(frames, (engine.output.musicCursor - music) / 4 * 10);
    EXPECT_EQ(engine.player.currentOrder, 2);
}

// After a start the music has nearly the whole ring to render: the span the
// device plays first is handed over as soon as it is final, not after the rest.
TEST_F(WaveDriverTest, TheNearSpanIsHandedOverBeforeTheMusicAheadIsRendered)
{
    LoadSong();
    Open();
    Wave().played = 0;
    Fire();
    EXPECT_EQ(Wave().written, MARGIN + LATENCY);
    EXPECT_LT(2 * Wave().writtenAtTick, engine.tickStamp);
}

// A first period so late that the device has passed the latency: the music
// starts where the device is, whole, instead of in bytes already played.
TEST_F(WaveDriverTest, ALateFirstPeriodStartsTheMusicWhereTheDeviceIs)
{
    LoadSong();
    Open();
    const uint32_t played = LATENCY + 8000;
    Wave().played = played;
    Fire();
    EXPECT_EQ(engine.musicSynced, 1);
    EXPECT_EQ(engine.output.effectsCursor, played + MARGIN + LATENCY);
    for (uint32_t i = LATENCY; i < played; ++i)
        ASSERT_EQ(engine.ringBuffer[i], 0) << i;
    // The song's first frame is loud.
    EXPECT_TRUE(std::any_of(engine.ringBuffer + played, engine.ringBuffer + played + 4,
                            [](uint8_t b) { return b != 0; }));
}

TEST_F(WaveDriverTest, EightBitRingStartsSilentAndPeriodsStayOnFrames)
{
    LoadSong();
    Wave().accepted = {{11025, 1, 8}};
    ASSERT_EQ(OpenOutput(nullptr, MIX_16BIT, 40), ENGINE_OK);
    EXPECT_EQ(engine.mixOptions, MIX_UNSIGNED8);
    EXPECT_EQ(engine.output.musicCursor, 441u);
    for (uint32_t played = 0; played < 3 * 11025; played += 997) {
        Wave().played = played;
        Fire();
        EXPECT_LT(engine.output.musicCursor, 11025u);
        EXPECT_LT(engine.output.effectsCursor, 11025u);
    }
    // Music was heard: the ring is no longer all silence.
    bool sound = false;
    for (uint32_t i = 0; i < 11025 && !sound; ++i)
        sound = engine.ringBuffer[i] != 0x80;
    EXPECT_TRUE(sound);
}

}  // namespace
