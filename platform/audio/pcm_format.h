// The PCM format record both output interfaces speak.
#pragma once

#include <cstdint>

namespace tessel::platform {

constexpr uint16_t PCM_FORMAT_TAG = 1;

struct PcmWaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

// Fills the derived fields (block align, bytes per second) from the others.
PcmWaveFormat MakePcmFormat(uint32_t rate, uint16_t channels, uint16_t bits);

// True for what the SDL backends can play: PCM, 1 or 2 channels, 8 or 16 bits,
// 4,000..48,000 Hz, consistent derived fields.
bool IsPlayablePcm(const PcmWaveFormat& format);

}  // namespace tessel::platform
