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
    // The bytes the device has played since it opened, the count at which the
    // loop was attached (its read offset is the difference modulo the length),
    // and the count up to which the writer has handed the loop over: past it
    // the device plays silence, so that it never reads what is still being
    // written, and its count runs on.
    std::atomic<uint64_t> played;
    uint64_t loopStart;
    std::atomic<uint64_t> handed;
};

// Prepares a stream for the format; false when the format is not playable or
// SDL has no audio. The device opens when the loop first plays, so that the
// first byte it plays is the loop's first byte, not silence queued before.
bool OpenSdlLoopStream(SdlLoopStream* stream, const PcmWaveFormat& format);
// Attaches the looping buffer, starting at offset 0, and plays it; false when
// the device does not open.
bool PlaySdlLoopStream(SdlLoopStream* stream, uint8_t* buffer, uint32_t length);
// The writer's look at the device: the bytes played so far. What the device
// played before is ordered before the writer's next writes.
uint64_t LookAtSdlLoopStream(SdlLoopStream* stream);
// Hands the loop over to the device up to ring offset `offset`, the first byte
// on from a look at `looked` bytes played that the writer has not made final;
// the writes before are ordered before the device reads them.
void HandSdlLoopStream(SdlLoopStream* stream, uint64_t looked, uint32_t offset);
// Pauses and detaches the buffer; the played count stays.
void StopSdlLoopStream(SdlLoopStream* stream);
void CloseSdlLoopStream(SdlLoopStream* stream);

}  // namespace tessel::platform
