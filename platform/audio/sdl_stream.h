// One SDL audio device that plays a looping buffer of the caller's and counts
// the bytes it has played. Both output backends sit on it.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/pcm_format.h"

namespace tessel::platform {

struct SdlLoopStream {
    uint32_t device;                 // SDL audio device id, 0 = not open yet
    PcmWaveFormat format;
    uint8_t* buffer;                 // looping buffer, or null while none is attached
    uint32_t length;
    uint8_t silence;
    uint32_t deviceBytes;            // bytes SDL takes per callback
    std::atomic<uint32_t> readOffset;
    std::atomic<uint64_t> played;
};

// Prepares a stream for the format; false when the format is not playable or
// SDL has no audio. The device opens when the loop first plays, so that the
// first byte it plays is the loop's first byte, not silence queued before.
bool OpenSdlLoopStream(SdlLoopStream* stream, const PcmWaveFormat& format);
// Attaches the looping buffer, starting at offset 0, and plays it; false when
// the device does not open.
bool PlaySdlLoopStream(SdlLoopStream* stream, uint8_t* buffer, uint32_t length);
// Orders the caller's writes to the buffer before the device's next read of
// it (the device reads under the same lock).
void SyncSdlLoopStream(SdlLoopStream* stream);
// Pauses and detaches the buffer; the played count stays.
void StopSdlLoopStream(SdlLoopStream* stream);
void CloseSdlLoopStream(SdlLoopStream* stream);

}  // namespace tessel::platform
