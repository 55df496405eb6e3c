// Releasing a stand-alone sample that effect voices may still be playing.
#include <atomic>
#include <cstring>
#include <thread>

#include "core/atomics.h"
#include "tessel/engine.h"

namespace tessel {

int FreeSampleFile(SampleRecord* sample)
{
    if (!sample || std::memcmp(sample->magic, "SAMP", 4) != 0 || !sample->data)
        return ERR_BAD_ARGUMENT;
    for (VoiceRecord& voice : engine.voices) {
        if (voice.sample == sample) StoreRelease(voice.active, 0);
    }
    // A render that began before the voices were stopped may still read the
    // data: wait for it to end. Renders that begin later see the voices stopped.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (LoadAcquire(engine.outputRunning) &&
           (LoadAcquire(engine.output.waveBusy) || LoadAcquire(engine.output.soundBusy)))
        std::this_thread::yield();
    engine.hooks.release(sample->data);
    sample->data = nullptr;
    engine.hooks.release(sample);
    return ENGINE_OK;
}

}  // namespace tessel
