// What the bank accepts as a sound: a RIFF WAVE file whose first chunk is
// "fmt " with 8- or 16-bit mono PCM, and whose chunks all lie inside the file.
#pragma once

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

}  // namespace tessel
