/*
 * Checks the device buffer size chosen for a latency and a sample rate, first against fixed values
 * and then as a rule over a sweep of settings.
 */
#include <gtest/gtest.h>

#include "audio/device_latency.h"

using namespace tessel::platform;

namespace {

TEST(DeviceLatency, TheDeviceBufferIsAPowerOfTwoWellInsideTheLatency)
{
    const struct {
        uint32_t latencyMs, rate, frames;
    } cases[] = {{40, 11025, 64},  {40, 22050, 128}, {40, 44100, 256}, {5, 11025, 16},
                 {5, 44100, 64},   {300, 22050, 1024}, {995, 44100, 4096}};
    for (const auto& c : cases) {
        SetDeviceLatency(c.latencyMs);
        EXPECT_EQ(DeviceFrames(c.rate), c.frames) << c.latencyMs << " ms at " << c.rate << " Hz";
    }
    // At every setting the played position moves at most a third of the latency at once.
    for (uint32_t latency = 5; latency <= 995; latency += 5)
        for (uint32_t rate : {11025u, 22050u, 44100u}) {
            SetDeviceLatency(latency);
            const uint32_t frames = DeviceFrames(rate);
            EXPECT_EQ(frames & (frames - 1), 0u);
            // Three buffers must fit in the latency: 16 frames at 11025 Hz give 16 * 3000 / 11025
            // = 4.35 ms, within 5.
            EXPECT_LE(frames * 3000.0 / rate, latency) << latency << " ms at " << rate << " Hz";
        }
    // The setting outlives the test, so later tests in this process get 40 ms again.
    SetDeviceLatency(40);
}

}  // namespace
