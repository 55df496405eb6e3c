/*
 * Builds PCM format records and checks them, so that a record passing IsPlayablePcm holds sizes
 * that later arithmetic can rely on.
 */
#include "audio/pcm_format.h"

namespace tessel::platform {

PcmWaveFormat MakePcmFormat(uint32_t rate, uint16_t channels, uint16_t bits)
{
    PcmWaveFormat format{};
    format.formatTag = PCM_FORMAT_TAG;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = bits;
    // Bytes per frame: 2 channels of 16 bits give 4, and at 44,100 Hz avgBytesPerSec becomes
    // 176,400.
    format.blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    format.avgBytesPerSec = rate * format.blockAlign;
    return format;
}

bool IsPlayablePcm(const PcmWaveFormat& format)
{
    return format.formatTag == PCM_FORMAT_TAG && (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
           format.samplesPerSec >= 4000 && format.samplesPerSec <= 48000 &&
           format.blockAlign == format.channels * (format.bitsPerSample / 8) &&
           format.avgBytesPerSec == format.samplesPerSec * format.blockAlign;
}

}  // namespace tessel::platform
