/*
 * Sizes the device period from one shared atomic latency setting, read afresh on each call.
 */
#include "audio/device_latency.h"

#include <atomic>

namespace tessel::platform {
namespace {

std::atomic<uint32_t> latencyMs{40};

}  // namespace

void SetDeviceLatency(uint32_t milliseconds)
{
    latencyMs.store(milliseconds, std::memory_order_relaxed);
}

uint32_t DeviceFrames(uint32_t rate)
{
    const uint64_t quarter = uint64_t{rate} * latencyMs.load(std::memory_order_relaxed) / 4000;
    uint32_t floor = 1;
    while (floor < 4096 && floor * 1000 < rate)
        floor *= 2;
    // For 44,100 Hz at 40 ms, quarter is 441 and floor 64; doubling stops at 256.
    uint32_t frames = floor;
    while (frames < 4096 && frames * 2 <= quarter)
        frames *= 2;
    return frames;
}

}  // namespace tessel::platform
