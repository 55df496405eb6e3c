// Any bytes as a sample file in memory, plain and as a stream buffer. A sample
// that loads is started as a sound effect and rendered for a moment before it
// is freed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tessel/engine.h"

namespace {

constexpr uint32_t PLAY_FRAMES = 8192;

// Stereo 16-bit with interpolation at 22,050 Hz: the widest routines.
void Play(tessel::SampleRecord* sample)
{
    static std::vector<uint8_t> out(size_t{PLAY_FRAMES} * 4);
    if (tessel::StartOfflineRender(7, 22050) != tessel::ENGINE_OK) return;
    // Both effect voices are free, so any loaded sample, stereo too, starts.
    if (!tessel::PlayEffectSample(0, sample, tessel::RATE_DEFAULT, tessel::VALUE_DEFAULT,
                                  tessel::VALUE_DEFAULT, 0))
        std::abort();
    tessel::RenderOffline(out.data(), PLAY_FRAMES);
    tessel::StopOfflineRender();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready =
        tessel::InitEngine() == tessel::ENGINE_OK && tessel::SetEffectVoiceCount(2) == 1;
    if (!ready || size > 0xFFFFFFFFu) return 0;
    std::vector<uint8_t> image(data, data + size);
    for (uint32_t extra : {0u, tessel::SAMPLE_STREAM_BUFFER}) {
        tessel::SampleRecord* sample = tessel::LoadSampleFile(
            image.data(), tessel::IO_MEMORY | extra, static_cast<uint32_t>(size));
        if (!sample) continue;
        Play(sample);
        tessel::FreeSampleFile(sample);
    }
    return 0;
}
