// Wave output over SDL2: the device plays the caller's looping buffer and the
// played position is the count of bytes SDL has taken from it.
#include <new>

#include "audio/sdl_stream.h"
#include "audio/wave_out.h"

namespace tessel::platform {

struct WaveOutDevice {
    SdlLoopStream stream;
};

namespace {

int SdlGetCaps(WaveOutCaps* caps)
{
    if (!caps)
        return WAVE_ERR_BAD_DEVICE;
    caps->channels = 2;
    caps->formats = 0xFFF;
    return WAVE_OK;
}

int SdlQueryFormat(const PcmWaveFormat* format)
{
    return format && IsPlayablePcm(*format) ? WAVE_OK : WAVE_ERR_BAD_FORMAT;
}

// Succeeds without an SDL device being open: that happens in the first SdlPlayLoop, which is where
// a device that refuses to open is reported. From here on a failure leaves the caller's handle
// null.
int SdlOpen(const PcmWaveFormat* format, WaveOutDevice** device)
{
    if (!format || !device)
        return WAVE_ERR_BAD_DEVICE;
    *device = nullptr;
    if (!IsPlayablePcm(*format))
        return WAVE_ERR_BAD_FORMAT;
    auto* opened = new (std::nothrow) WaveOutDevice;
    if (!opened)
        return WAVE_ERR_NO_MEMORY;
    if (!OpenSdlLoopStream(&opened->stream, *format)) {
        delete opened;
        return WAVE_ERR_BAD_DEVICE;
    }
    *device = opened;
    return WAVE_OK;
}

int SdlPlayLoop(WaveOutDevice* device, uint8_t* buffer, uint32_t length)
{
    if (!device)
        return WAVE_ERR_NOT_OPEN;
    if (!buffer || length == 0)
        return WAVE_ERR_NO_MEMORY;
    return PlaySdlLoopStream(&device->stream, buffer, length) ? WAVE_OK : WAVE_ERR_BAD_DEVICE;
}

// Passes on the low 32 bits of the stream's 64-bit count; SdlWritten restores the upper part.
int SdlPosition(WaveOutDevice* device, uint32_t* bytesPlayed)
{
    if (!device || !bytesPlayed)
        return WAVE_ERR_NOT_OPEN;
    *bytesPlayed = static_cast<uint32_t>(LookAtSdlLoopStream(&device->stream));
    return WAVE_OK;
}

int SdlWritten(WaveOutDevice* device, uint32_t lookedAt, uint32_t offset)
{
    if (!device)
        return WAVE_ERR_NOT_OPEN;
    // The count the caller read, widened by the device's own: the two are
    // less than 2^32 bytes apart.
    const uint64_t now = LookAtSdlLoopStream(&device->stream);
    // The 32-bit subtraction gives the bytes played since the look, even across a wrap: with now
    // at 4,294,967,396 (low half 100) and lookedAt 4,294,967,290 it is 106, and now less 106 is
    // the full count at the look.
    HandSdlLoopStream(&device->stream, now - static_cast<uint32_t>(static_cast<uint32_t>(now) - lookedAt), offset);
    return WAVE_OK;
}

// The device stays open and its count is kept, so a later SdlPlayLoop goes on from that count
// rather than from 0.
int SdlReset(WaveOutDevice* device)
{
    if (!device)
        return WAVE_ERR_NOT_OPEN;
    StopSdlLoopStream(&device->stream);
    return WAVE_OK;
}

int SdlClose(WaveOutDevice* device)
{
    if (!device)
        return WAVE_ERR_NOT_OPEN;
    // Must come before the delete: the callback holds a pointer to the stream inside this object,
    // and closing the device ends its calls.
    CloseSdlLoopStream(&device->stream);
    delete device;
    return WAVE_OK;
}

const WaveOutBackend sdlBackend = {SdlGetCaps, SdlQueryFormat, SdlOpen,  SdlPlayLoop,
                                   SdlPosition, SdlWritten,     SdlReset, SdlClose};

}  // namespace

const WaveOutBackend* SdlWaveOut()
{
    return &sdlBackend;
}

}  // namespace tessel::platform
