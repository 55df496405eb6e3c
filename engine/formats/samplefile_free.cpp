// Releasing a stand-alone sample that effect voices may still be playing.
#include <cstring>

#include "core/render_gate.h"
#include "tessel/engine.h"

namespace tessel {

namespace {

bool PlaysSample(const VoiceRecord& voice, unsigned, const void* sample)
{
    return voice.sample == sample;
}

}  // namespace

int FreeSampleFile(SampleRecord* sample)
{
    if (!sample || std::memcmp(sample->magic, "SAMP", 4) != 0 || !sample->data)
        return ERR_BAD_ARGUMENT;
    // The render the stream callback runs in may be refilling this very sample.
    if (InsideRender())
        return ERR_BUSY;
    StopVoicesAndWait(PlaysSample, sample);
    engine.hooks.release(sample->data);
    sample->data = nullptr;
    engine.hooks.release(sample);
    return ENGINE_OK;
}

}  // namespace tessel
