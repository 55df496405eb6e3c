// Any bytes as a module image in memory: a result code, never a fault or a leak.
#include <cstdint>
#include <cstring>
#include <vector>

#include "tessel/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = tessel::InitEngine() == tessel::ENGINE_OK;
    if (!ready || size > 0xFFFFFFFFu) return 0;
    // An exact-size copy, so that any read past the image is caught.
    std::vector<uint8_t> image(data, data + size);
    if (tessel::LoadModule(image.data(), tessel::IO_MEMORY, static_cast<uint32_t>(size)) ==
        tessel::ENGINE_OK)
        tessel::ReleaseSong();
    return 0;
}
