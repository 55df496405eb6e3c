// The header of a canonical PCM WAV file.
#include <cstring>

#include "tessel/engine.h"

namespace tessel {

namespace {

// Shifts put the low byte first whatever the host's byte order, and value bits above 16 are
// dropped.
void Put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value)
{
    Put16(at, value & 0xFFFF);
    Put16(at + 2, value >> 16);
}

}  // namespace

void BuildWavHeader(uint8_t header[44], uint32_t rate, uint32_t channels, uint32_t bits,
                    uint32_t dataBytes)
{
    // Whole bytes per sample, so 16-bit stereo gives 2 * (16 / 8) = 4, and 176,400 bytes per
    // second at 44,100 Hz.
    const uint32_t blockAlign = channels * (bits / 8);
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own eight-byte preamble: 44 - 8 = 36.
    Put32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1);
    Put16(header + 22, channels);
    Put32(header + 24, rate);
    Put32(header + 28, rate * blockAlign);
    Put16(header + 32, blockAlign);
    Put16(header + 34, bits);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, dataBytes);
}

}  // namespace tessel
