// Any bytes as a sample file in memory, plain and as a stream buffer.
#include <cstdint>
#include <vector>

#include "tessel/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = tessel::InitEngine() == tessel::ENGINE_OK;
    if (!ready || size > 0xFFFFFFFFu) return 0;
    std::vector<uint8_t> image(data, data + size);
    for (uint32_t extra : {0u, tessel::SAMPLE_STREAM_BUFFER}) {
        tessel::SampleRecord* sample = tessel::LoadSampleFile(
            image.data(), tessel::IO_MEMORY | extra, static_cast<uint32_t>(size));
        if (sample) tessel::FreeSampleFile(sample);
    }
    return 0;
}
