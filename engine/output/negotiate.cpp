// The output format: the requested rate snapped to a multiple of 11,025 Hz,
// then the first format the wave device takes, richest first.
#include "audio/wave_out.h"
#include "output/output.h"

namespace tessel {

namespace {

constexpr uint32_t LOWEST_RATE = 11025;
constexpr uint32_t HIGHEST_RATE = 44100;

struct Layout {
    uint16_t channels;
    uint16_t bits;
};

constexpr Layout searchOrder[] = {{2, 16}, {2, 8}, {1, 16}, {1, 8}};

}  // namespace

// Halving stops at 11,025 Hz, so requests of 4,000..8,268 Hz search from there
// instead of below the end of the search; 44,100 Hz is the largest format the
// ring holds.
uint32_t SnapOutputRate(uint32_t rate)
{
    uint32_t snapped = HIGHEST_RATE;
    while (snapped > LOWEST_RATE && rate < snapped - snapped / 4)
        snapped /= 2;
    return snapped;
}

int NegotiateFormat(uint32_t options)
{
    const uint32_t start = SnapOutputRate(engine.mixRate);
    engine.mixRate = start;
    const platform::WaveOutBackend* wave = platform::CurrentWaveOut();
    for (const Layout& layout : searchOrder) {
        if (layout.bits == 16 && !(options & MIX_16BIT))
            continue;
        if (layout.channels == 2 && !(options & MIX_STEREO))
            continue;
        for (uint32_t rate = start; rate >= LOWEST_RATE; rate /= 2) {
            const platform::PcmWaveFormat format =
                platform::MakePcmFormat(rate, layout.channels, layout.bits);
            if (wave->queryFormat(&format) != platform::WAVE_OK)
                continue;
            engine.output.outputFormat = {format.formatTag,      format.channels,
                                          format.samplesPerSec,  format.avgBytesPerSec,
                                          format.blockAlign,     format.bitsPerSample,
                                          format.extraSize};
            return ENGINE_OK;
        }
    }
    return ERR_NO_FORMAT;
}

}  // namespace tessel
