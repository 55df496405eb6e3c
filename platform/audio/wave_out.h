// The wave-output interface the output driver expects: capabilities, a format
// query, open, one looping buffer, the played position in bytes, reset, close.
// Results are 0 or the device's error number.
#pragma once

#include <cstdint>

#include "audio/pcm_format.h"

namespace tessel::platform {

// Error numbers.
constexpr int WAVE_OK = 0;
constexpr int WAVE_ERR_BAD_DEVICE = 2;
constexpr int WAVE_ERR_NO_DRIVER = 6;
constexpr int WAVE_ERR_NO_MEMORY = 7;
constexpr int WAVE_ERR_BAD_FORMAT = 32;
constexpr int WAVE_ERR_STILL_PLAYING = 33;
constexpr int WAVE_ERR_NOT_OPEN = 34;

// Capability format bits: rate 11,025 (1), 22,050 (2), 44,100 (4) Hz, mono or
// stereo, 8 or 16 bits.
constexpr uint32_t WAVE_FORMAT_1M08 = 0x001, WAVE_FORMAT_1S08 = 0x002;
constexpr uint32_t WAVE_FORMAT_1M16 = 0x004, WAVE_FORMAT_1S16 = 0x008;
constexpr uint32_t WAVE_FORMAT_2M08 = 0x010, WAVE_FORMAT_2S08 = 0x020;
constexpr uint32_t WAVE_FORMAT_2M16 = 0x040, WAVE_FORMAT_2S16 = 0x080;
constexpr uint32_t WAVE_FORMAT_4M08 = 0x100, WAVE_FORMAT_4S08 = 0x200;
constexpr uint32_t WAVE_FORMAT_4M16 = 0x400, WAVE_FORMAT_4S16 = 0x800;
constexpr uint32_t WAVE_FORMATS_16BIT = WAVE_FORMAT_1M16 | WAVE_FORMAT_1S16 | WAVE_FORMAT_2M16 |
                                        WAVE_FORMAT_2S16 | WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16;

struct WaveOutCaps {
    uint16_t channels;
    uint32_t formats;
};

struct WaveOutDevice;

struct WaveOutBackend {
    int (*getCaps)(WaveOutCaps* caps);
    // Would a device open for this format directly? Opens nothing.
    int (*queryFormat)(const PcmWaveFormat* format);
    int (*open)(const PcmWaveFormat* format, WaveOutDevice** device);
    // Submits the one buffer the device loops for ever, from its first byte.
    int (*playLoop)(WaveOutDevice* device, uint8_t* buffer, uint32_t length);
    // Bytes played since the device was opened (wraps at 32 bits).
    int (*position)(WaveOutDevice* device, uint32_t* bytesPlayed);
    // The loop holds what is to be played up to byte `offset` of it, counted
    // on from the position `lookedAt` that the caller read: the device plays
    // no further and, when it gets there, silence, while its position runs on
    // as a device's that has run dry.
    int (*written)(WaveOutDevice* device, uint32_t lookedAt, uint32_t offset);
    // Stops playing and gives the buffer back.
    int (*reset)(WaveOutDevice* device);
    int (*close)(WaveOutDevice* device);
};

// The backend in use: SDL2 audio unless a test installed another.
const WaveOutBackend* CurrentWaveOut();
// Installs a backend; null restores SDL2. Returns the previous one.
const WaveOutBackend* SetWaveOutBackend(const WaveOutBackend* backend);
const WaveOutBackend* SdlWaveOut();
// Why the audio library cannot be used ("cannot load SDL2: ..."), or null.
// Asking loads it when nothing has yet.
const char* AudioLibraryProblem();
// A device that takes every playable format, plays nothing and reports a
// position that runs with the clock: the silent driver kind.
const WaveOutBackend* NullWaveOut();

}  // namespace tessel::platform
