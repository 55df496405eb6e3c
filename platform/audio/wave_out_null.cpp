// A wave device that plays nothing: it takes every playable format and its
// played position runs with the clock, so that the render timer works as with
// a real device while nothing is heard.
#include <chrono>
#include <new>

#include "audio/wave_out.h"

namespace tessel::platform {

struct WaveOutDevice {
    uint32_t bytesPerSecond;
    bool playing;
    std::chrono::steady_clock::time_point start;
};

namespace {

int NullGetCaps(WaveOutCaps* caps)
{
    if (!caps)
        return WAVE_ERR_BAD_DEVICE;
    caps->channels = 2;
    // All twelve WAVE_FORMAT bits, from 1M08 to 4S16.
    caps->formats = 0xFFF;
    return WAVE_OK;
}

int NullQueryFormat(const PcmWaveFormat* format)
{
    return format && IsPlayablePcm(*format) ? WAVE_OK : WAVE_ERR_BAD_FORMAT;
}

int NullOpen(const PcmWaveFormat* format, WaveOutDevice** device)
{
    if (!format || !device)
        return WAVE_ERR_BAD_DEVICE;
    if (!IsPlayablePcm(*format))
        return WAVE_ERR_BAD_FORMAT;
    *device = new (std::nothrow) WaveOutDevice{format->avgBytesPerSec, false, {}};
    return *device ? WAVE_OK : WAVE_ERR_NO_MEMORY;
}

// Checks the buffer but neither reads nor keeps it; only the start time matters. Each call
// restarts the clock, so the position counts from 0 again.
int NullPlayLoop(WaveOutDevice* device, uint8_t* buffer, uint32_t length)
{
    if (!device)
        return WAVE_ERR_NOT_OPEN;
    if (!buffer || length == 0)
        return WAVE_ERR_NO_MEMORY;
    device->playing = true;
    device->start = std::chrono::steady_clock::now();
    return WAVE_OK;
}

int NullPosition(WaveOutDevice* device, uint32_t* bytesPlayed)
{
    if (!device || !bytesPlayed)
        return WAVE_ERR_NOT_OPEN;
    // A device that was reset or has not played yet reports 0; the time before the reset is not
    // kept.
    if (!device->playing) {
        *bytesPlayed = 0;
        return WAVE_OK;
    }
    // At 176,400 bytes a second, 250,000 microseconds give 44,100 bytes. The product is formed in
    // 64 bits and only the result is cut to 32, which gives the wrap the interface describes. The
    // result is not rounded to whole sample frames.
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - device->start);
    *bytesPlayed = static_cast<uint32_t>(static_cast<uint64_t>(elapsed.count()) *
                                         device->bytesPerSecond / 1000000);
    return WAVE_OK;
}

// The position follows the clock alone, so how far the caller has written changes nothing; only
// the handle is checked.
int NullWritten(WaveOutDevice* device, uint32_t, uint32_t)
{
    return device ? WAVE_OK : WAVE_ERR_NOT_OPEN;
}

int NullReset(WaveOutDevice* device)
{
    if (!device)
        return WAVE_ERR_NOT_OPEN;
    device->playing = false;
    return WAVE_OK;
}

int NullClose(WaveOutDevice* device)
{
    if (!device)
        return WAVE_ERR_NOT_OPEN;
    delete device;
    return WAVE_OK;
}

// Filled by position, so the order must match the fields of WaveOutBackend.
const WaveOutBackend nullBackend = {NullGetCaps,  NullQueryFormat, NullOpen,  NullPlayLoop,
                                    NullPosition, NullWritten,     NullReset, NullClose};

}  // namespace

const WaveOutBackend* NullWaveOut()
{
    return &nullBackend;
}

}  // namespace tessel::platform
