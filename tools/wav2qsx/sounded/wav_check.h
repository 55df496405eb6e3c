// What the bank accepts as a sound: a RIFF WAVE file whose first chunk is
// "fmt " with 8- or 16-bit mono PCM, and whose chunks all lie inside the file.
#pragma once

#include <cstdint>

namespace tessel {

constexpr int WAV_HEAD_SIZE = 16;       // "RIFF", length, "WAVE", "fmt "
constexpr int WAV_FORMAT_SIZE = 20;     // chunk length and the format block

enum WavResult {
    WAV_OK = 0,
    WAV_NOT_WAV,        // signatures, or a chunk running past the end
    WAV_BITS,           // neither 8 nor 16 bits per sample
    WAV_NOT_PCM,
    WAV_STEREO,         // more than one channel
};

struct WavFormat {
    int formatTag;
    int channels;
    long sampleRate;
    long byteRate;
    int blockAlign;
    int bitsPerSample;
};

// The 16 bytes at the start of the file.
int CheckWavHead(const unsigned char* head);
// The 20 bytes after them; checks bits, format tag and channels in that order.
int CheckWavFormat(const unsigned char* formatChunk, WavFormat* format);
// Walks the chunks of a whole file of `size` bytes.
int CheckWavChunks(const unsigned char* data, long size);
// All three on a file held in memory.
int CheckWavImage(const unsigned char* data, long size, WavFormat* format);

// How a file from the wild is read. Programs that stream a WAV to a pipe
// leave its RIFF and data lengths as placeholders (0, 0xFFFFFFFF) or too large,
// and a cut file ends inside its data: the chunks are then read to the end of
// the file, and the data chunk holds the whole frames that are there.
enum WavRepair : unsigned {
    WAV_RIFF_TO_END = 1,    // the RIFF length did not hold the chunks
    WAV_DATA_TO_END = 2,    // the data length was a placeholder
    WAV_DATA_CUT = 4,       // the data chunk ends early
};

struct WavLayout {
    uint64_t end;           // where the stored file ends
    uint64_t dataStart;     // offset of the data chunk's bytes; 0 without one
    uint64_t dataLength;    // the bytes of it that are taken
    uint32_t riffLength;    // as the file stores them
    uint32_t dataStored;
    unsigned repairs;       // WavRepair bits; 0: the file is taken as it is
};

// Walks the chunks of a file of `size` bytes whose head and format passed;
// WAV_OK or WAV_NOT_WAV (a chunk other than the data runs past the end, or
// the format chunk is too short).
int ReadWavLayout(const unsigned char* data, uint64_t size, int blockAlign, WavLayout* layout);

// Writes the file as the bank keeps it into `out` (layout->end bytes): the
// bytes as they are, with the RIFF and data lengths of a repaired file set
// to what is there.
void StoreWavImage(const unsigned char* data, const WavLayout& layout, unsigned char* out);

}  // namespace tessel
