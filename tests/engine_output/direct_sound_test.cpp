// The DirectSound driver: the fallback on every failing step, the copy of the
// rendered ranges into the locked buffer, and the restore of a lost buffer.
#include <algorithm>

#include "core/atomics.h"
#include "output_fixture.h"

using namespace tessel;

namespace {

int window;  // any non-null window

class DirectSoundTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        engine.output.directSound = FakeDsBackend();
        engine.mixRate = 22050;
    }
    int Open() { return OpenOutput(&window, MIX_STEREO | MIX_16BIT, 40); }
};

TEST_F(DirectSoundTest, OpensWithAWindowAndNamesTheDriver)
{
    Ds().reportedBytes = 88000;  // the device may round the size
    ASSERT_EQ(Open(), ENGINE_OK);
    EXPECT_STREQ(engine.driverName, "DirectSound output driver v4.0");
    EXPECT_NE(engine.output.soundObject, nullptr);
    EXPECT_EQ(engine.output.bufferLength, 88000u);
    EXPECT_EQ(engine.output.musicCursor, 3528u);
    EXPECT_EQ(Ds().written, 3528u);  // the silence before the first period
    EXPECT_EQ(Wave().opens, 0);
    ASSERT_EQ(CloseOutput(), ENGINE_OK);
    EXPECT_EQ(engine.output.soundObject, nullptr);
    EXPECT_EQ(Ds().liveObjects + Ds().liveBuffers, 0);
    EXPECT_EQ(engine.driverName, nullptr);
}

TEST_F(DirectSoundTest, WithoutAWindowDirectSoundIsNeverTried)
{
    ASSERT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, 40), ENGINE_OK);
    EXPECT_EQ(Ds().creates, 0);
    EXPECT_STREQ(engine.driverName, "Windows Multimedia output driver 4.0");
}

TEST_F(DirectSoundTest, EveryFailingStepFallsBackToTheWaveOutput)
{
    const DsStep steps[] = {DsStep::Create,    DsStep::CooperativeLevel, DsStep::Caps,
                            DsStep::Primary,   DsStep::SetFormat,        DsStep::Secondary,
                            DsStep::BufferBytes, DsStep::Play,           DsStep::None};
    for (DsStep step : steps) {
        ResetFakes();
        Ds().failAt = step;
        Ds().emulated = step == DsStep::None;  // the emulated driver is refused too
        ASSERT_EQ(Open(), ENGINE_OK);
        EXPECT_STREQ(engine.driverName, "Windows Multimedia output driver 4.0");
        EXPECT_EQ(engine.output.soundObject, nullptr);
        EXPECT_EQ(Ds().liveObjects + Ds().liveBuffers, 0);
        EXPECT_EQ(Wave().opens, 1);
        EXPECT_EQ(engine.outputRunning, 1);
        ASSERT_EQ(CloseOutput(), ENGINE_OK);
    }
}

TEST_F(DirectSoundTest, CopiesExactlyTheRenderedRanges)
{
    LoadSong();
    ASSERT_EQ(Open(), ENGINE_OK);
    StoreRelaxed(engine.musicSynced, 1);
    // Play cursor 40,000: music from 3,528 up to it; write cursor 2,000:
    // effects from 3,528 up to 2,000 + 3,528.
    Ds().playCursor = 40000;
    Ds().writeCursor = 2000;
    Fire();
    EXPECT_EQ(engine.output.musicCursor, 40000u);
    EXPECT_EQ(engine.output.effectsCursor, 5528u);
    const std::vector<uint8_t>& buffer = Ds().memory;
    for (uint32_t i = 0; i < buffer.size(); ++i) {
        if (i >= 3528 && i < 40000)
            ASSERT_EQ(buffer[i], engine.ringBuffer[i]) << i;
        else
            ASSERT_EQ(buffer[i], 0x55) << i;
    }
    EXPECT_EQ(Ds().locks, 1);
    EXPECT_EQ(Ds().unlocks, 1);
    // Written up to the effects, past which the next period mixes more,
    // counted from the play cursor the period read.
    EXPECT_EQ(Ds().written, 5528u);
    EXPECT_EQ(Ds().writtenFrom, 40000u);

    // Wrapping ranges are copied in two pieces.
    Ds().playCursor = 1000;
    Ds().writeCursor = 86000;
    Fire();
    EXPECT_EQ(engine.output.musicCursor, 1000u);
    EXPECT_EQ(engine.output.effectsCursor, (86000u + 3528) % 88200);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(buffer[i], engine.ringBuffer[i]) << i;
    for (uint32_t i = 40000; i < 88200; ++i)
        ASSERT_EQ(buffer[i], engine.ringBuffer[i]) << i;
    EXPECT_EQ(buffer[2000], 0x55);
}

// A first period so late that the write cursor has passed the latency: the
// music starts at the write cursor, whole, instead of in bytes already played.
TEST_F(DirectSoundTest, ALateFirstPeriodStartsTheMusicAtTheWriteCursor)
{
    LoadSong();
    ASSERT_EQ(Open(), ENGINE_OK);
    Ds().playCursor = 8000;
    Ds().writeCursor = 9000;
    Fire();
    EXPECT_EQ(engine.musicSynced, 1);
    EXPECT_EQ(engine.output.effectsCursor, 9000u + 3528);
    // The song's first frame, which is loud, at the write cursor; the bytes
    // between the cursors, which the device may be playing, left alone.
    const std::vector<uint8_t>& buffer = Ds().memory;
    EXPECT_TRUE(std::any_of(buffer.begin() + 9000, buffer.begin() + 9004, [](uint8_t b) { return b != 0; }));
    EXPECT_TRUE(std::equal(buffer.begin() + 9000, buffer.begin() + 9004, engine.ringBuffer + 9000));
    EXPECT_TRUE(std::all_of(buffer.begin() + 8000, buffer.begin() + 9000, [](uint8_t b) { return b == 0x55; }));
}

TEST_F(DirectSoundTest, ALostBufferIsRestoredAndRestarted)
{
    LoadSong();
    ASSERT_EQ(Open(), ENGINE_OK);
    const int playsAtOpen = Ds().plays;
    Ds().lost = true;
    Ds().playCursor = 20000;
    Ds().writeCursor = 10000;
    Fire();
    EXPECT_EQ(Ds().restores, 1);
    EXPECT_EQ(Ds().plays, playsAtOpen + 1);
    EXPECT_EQ(Ds().locks, 1);
    EXPECT_EQ(engine.output.musicCursor, 20000u);
    EXPECT_EQ(engine.output.effectsCursor, 13528u);

    // A buffer that cannot be restored skips the period; the next one catches up.
    Ds().lost = true;
    Ds().restoreFails = true;
    Ds().playCursor = 30000;
    Ds().writeCursor = 20000;
    Fire();
    EXPECT_EQ(engine.output.effectsCursor, 13528u);
    EXPECT_EQ(Ds().unlocks, 1);
    Ds().restoreFails = false;
    Fire();
    EXPECT_EQ(engine.output.musicCursor, 30000u);
    EXPECT_EQ(engine.output.effectsCursor, 23528u);
    for (uint32_t i = 20000; i < 30000; ++i)
        ASSERT_EQ(Ds().memory[i], engine.ringBuffer[i]) << i;
}

}  // namespace
