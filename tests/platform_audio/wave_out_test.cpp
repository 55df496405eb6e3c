/*
 * Plays silence through the wave-out and DirectSound layers on SDL's dummy driver and watches the
 * positions advance. Both playback tests go through the same stages: describe a format, open or
 * create, start looping, poll until the position has moved, then stop and release. The polling has
 * a time limit, so a stuck device fails the test instead of hanging it. The driver and the
 * DirectSound mode are chosen by environment variables, which have to be set before the calls that
 * depend on them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "audio/direct_sound.h"
#include "audio/wave_out.h"

using namespace tessel::platform;

namespace {

// The SDL "dummy" driver consumes audio at the real rate without a sound card.
class SdlAudio : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

// Polls every 2 ms and gives up after about 5 seconds. The condition is tested before the clock,
// so one that already holds succeeds without a sleep.
bool WaitUntil(const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(SdlAudio, WaveOutLoopsTheBufferAndCountsPlayedBytes)
{
    const WaveOutBackend* wave = SdlWaveOut();
    // Two channels of 16 bits make 4 bytes a frame, and 22050 frames of 4 bytes make 88200 bytes a
    // second.
    PcmWaveFormat format = MakePcmFormat(22050, 2, 16);
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.avgBytesPerSec, 88200u);
    EXPECT_EQ(wave->queryFormat(&format), WAVE_OK);
    PcmWaveFormat bad = format;
    // Three bytes contradict two 16-bit channels, so the query must refuse the format.
    bad.blockAlign = 3;
    EXPECT_EQ(wave->queryFormat(&bad), WAVE_ERR_BAD_FORMAT);

    WaveOutDevice* device = nullptr;
    ASSERT_EQ(wave->open(&format, &device), WAVE_OK);
    std::vector<uint8_t> ring(4096, 0);  // shorter than the run, so it must loop
    ASSERT_EQ(wave->playLoop(device, ring.data(), static_cast<uint32_t>(ring.size())), WAVE_OK);
    uint32_t played = 0;
    // The position is a running total, not an offset in the ring: it has to pass 3 * 4096 = 12288
    // bytes, about 0.14 seconds of sound.
    EXPECT_TRUE(WaitUntil([&] {
        wave->position(device, &played);
        return played > 3 * ring.size();
    }));
    EXPECT_EQ(wave->reset(device), WAVE_OK);
    EXPECT_EQ(wave->close(device), WAVE_OK);
}

TEST_F(SdlAudio, DirectSoundLookUpHonoursTheModes)
{
    // Another library name is refused before any mode is set.
    EXPECT_EQ(LookUpDirectSound("OTHER.DLL", "DirectSoundCreate"), nullptr);
    setenv("TESSEL_DIRECTSOUND", "absent", 1);
    EXPECT_EQ(LookUpDirectSound("DSOUND.DLL", "DirectSoundCreate"), nullptr);
    setenv("TESSEL_DIRECTSOUND", "emulated", 1);
    const DirectSoundBackend* ds = LookUpDirectSound("DSOUND.DLL", "DirectSoundCreate");
    ASSERT_NE(ds, nullptr);
    DsObject* object = nullptr;
    ASSERT_EQ(ds->create(&object), DS_OK);
    uint32_t caps = 0;
    ASSERT_EQ(ds->getCaps(object, &caps), DS_OK);
    // The emulated mode has to show itself in the capabilities, where a caller can tell it from a
    // real driver.
    EXPECT_TRUE(caps & DSCAPS_EMULDRIVER);
    ds->releaseObject(object);
    // The variable belongs to the whole process and would otherwise steer later tests.
    unsetenv("TESSEL_DIRECTSOUND");
}

TEST_F(SdlAudio, DirectSoundSecondaryBufferPlaysAndItsCursorsMove)
{
    const DirectSoundBackend* ds = SdlDirectSound(false);
    DsObject* object = nullptr;
    ASSERT_EQ(ds->create(&object), DS_OK);
    PcmWaveFormat format = MakePcmFormat(11025, 1, 8);
    DsBuffer* primary = nullptr;
    // The primary buffer is created with size 0 and no format; its format is set by a separate
    // call afterwards.
    ASSERT_EQ(ds->createBuffer(object, DSBCAPS_PRIMARYBUFFER, 0, nullptr, &primary), DS_OK);
    EXPECT_EQ(ds->setFormat(primary, &format), DS_OK);
    DsBuffer* secondary = nullptr;
    // One channel of 8 bits is one byte a frame, so 11025 bytes hold one second.
    ASSERT_EQ(ds->createBuffer(object, DSBCAPS_GETCURRENTPOSITION2, 11025, &format, &secondary),
              DS_OK);
    uint32_t bytes = 0;
    ASSERT_EQ(ds->getBufferBytes(secondary, &bytes), DS_OK);
    EXPECT_EQ(bytes, 11025u);
    uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(ds->lock(secondary, 0, bytes, &data, &length), DS_OK);
    EXPECT_EQ(length, bytes);
    EXPECT_EQ(data[0], 0x80);  // 8-bit silence
    ds->unlock(secondary, data, length);
    ASSERT_EQ(ds->play(secondary, DSBPLAY_LOOPING), DS_OK);
    uint32_t play = 0, write = 0;
    EXPECT_TRUE(WaitUntil([&] {
        ds->getCursors(secondary, &play, &write);
        return play != 0;
    }));
    // Unlike the wave-out position, both cursors are offsets inside the looping buffer and stay
    // below its size.
    EXPECT_LT(play, bytes);
    EXPECT_LT(write, bytes);
    EXPECT_EQ(ds->stop(secondary), DS_OK);
    // Buffers are released before the object that created them.
    ds->releaseBuffer(secondary);
    ds->releaseBuffer(primary);
    ds->releaseObject(object);
}

}  // namespace
