#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/direct_sound.h"
#include "audio/wave_out.h"

using namespace tessel::platform;

namespace {

// SDL's disk driver consumes audio at about the real rate without a sound card
// and writes what it played to a file. SDL takes the driver at the first audio
// use in the process and the file at each device open.
class SdlAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    }
    void TearDown() override { std::remove(capture.c_str()); }
    std::vector<uint8_t> Captured() const
    {
        std::ifstream in(capture, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    const std::string capture = testing::TempDir() + "tessel_sdl_audio_" + std::to_string(getpid()) + ".raw";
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

// A writer that falls behind the device now and then, as an output driver's
// render does on a loaded machine, writes every frame of the stream with its
// own number. The device must play each frame as written or, where the writer
// was late, silence: never what the buffer held a lap before, nor a frame
// being written.
TEST_F(SdlAudio, ALateWriterIsHeardAsSilenceNeverAsStaleBytes)
{
    constexpr uint32_t FRAME = 4;                   // stereo 16-bit
    constexpr uint32_t LENGTH = 5512 * FRAME;       // a quarter of a second
    constexpr uint32_t LEAD = 1102 * FRAME;         // 50 ms ahead of the device
    const WaveOutBackend* wave = SdlWaveOut();
    const PcmWaveFormat format = MakePcmFormat(22050, 2, 16);
    WaveOutDevice* device = nullptr;
    ASSERT_EQ(wave->open(&format, &device), WAVE_OK);
    std::vector<uint8_t> ring(LENGTH, 0);
    ASSERT_EQ(wave->playLoop(device, ring.data(), LENGTH), WAVE_OK);

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    // Others may read the position meanwhile: the writer hands over from its own look.
    std::atomic<bool> writing{true};
    std::thread watcher([&] {
        for (uint32_t seen = 0; writing; std::this_thread::sleep_for(std::chrono::microseconds(300)))
            wave->position(device, &seen);
    });
    uint64_t written = 0;  // frames are numbered from the loop's start, from 1
    uint32_t played = 0;
    for (unsigned period = 0; std::chrono::steady_clock::now() < end; ++period) {
        // Every fifth period comes more than twice the lead late.
        std::this_thread::sleep_for(std::chrono::milliseconds(period % 5 == 4 ? 120 : 10));
        if (wave->position(device, &played) != WAVE_OK)
            break;
        const uint64_t target = played - played % FRAME + LEAD;
        if (target > written + LENGTH / 2)
            written = target - LENGTH / 2;
        for (; written < target; written += FRAME) {
            const int16_t number = static_cast<int16_t>(written / FRAME + 1);
            const int16_t frame[2] = {number, number};
            std::memcpy(&ring[written % LENGTH], frame, FRAME);
        }
        EXPECT_EQ(wave->written(device, played, static_cast<uint32_t>(target % LENGTH)), WAVE_OK);
    }
    writing = false;
    watcher.join();
    ASSERT_EQ(wave->reset(device), WAVE_OK);
    ASSERT_EQ(wave->close(device), WAVE_OK);

    const std::vector<uint8_t> heard = Captured();
    const size_t frames = heard.size() / FRAME;
    const auto numberAt = [&heard](size_t frame, int side) {
        int16_t value;
        std::memcpy(&value, &heard[frame * FRAME + side * 2], 2);
        return value;
    };
    // The device may play silence of its own before the loop's first frame.
    size_t first = 0;
    while (first < frames && numberAt(first, 0) == 0 && numberAt(first, 1) == 0)
        ++first;
    ASSERT_LT(first, frames) << "nothing written was heard";
    ASSERT_GE(first + 1, static_cast<size_t>(numberAt(first, 0)));
    const size_t start = first + 1 - static_cast<size_t>(numberAt(first, 0));
    const size_t last = std::min(frames, start + static_cast<size_t>(written / FRAME));
    size_t wrong = 0, silent = 0, firstWrong = 0;
    for (size_t k = start; k < last; ++k) {
        const int16_t left = numberAt(k, 0), right = numberAt(k, 1);
        if (left == 0 && right == 0) {
            silent += k > first;
        } else if (left != static_cast<int16_t>(k - start + 1) || right != left) {
            firstWrong = wrong++ == 0 ? k - start : firstWrong;
        }
    }
    EXPECT_EQ(wrong, 0u) << "first wrong frame " << firstWrong << " of " << last - start;
    // The late periods were heard as silence, and most of what was written was heard.
    EXPECT_GT(silent, 0u);
    EXPECT_GT((last - start - silent) * 4, last - start);
}

}  // namespace
