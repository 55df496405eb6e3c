#include "sounded/wav_check.h"

#include "sounded/byte_order.h"

#include <cstdint>
#include <cstring>

namespace tessel {

int CheckWavHead(const unsigned char* head)
{
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0 ||
        std::memcmp(head + 12, "fmt ", 4) != 0)
        return WAV_NOT_WAV;
    return WAV_OK;
}

int CheckWavFormat(const unsigned char* formatChunk, WavFormat* format)
{
    const unsigned char* block = formatChunk + 4;
    format->formatTag = LoadLe16(block);
    format->channels = LoadLe16(block + 2);
    format->sampleRate = LoadLe32(block + 4);
    format->byteRate = LoadLe32(block + 8);
    format->blockAlign = LoadLe16(block + 12);
    format->bitsPerSample = LoadLe16(block + 14);
    if (format->bitsPerSample != 8 && format->bitsPerSample != 16)
        return WAV_BITS;
    if (format->formatTag != 1)
        return WAV_NOT_PCM;
    if (format->channels != 1)
        return WAV_STEREO;
    return WAV_OK;
}

// The RIFF length must fit the file, and every chunk its RIFF body; the "fmt "
// chunk must hold the whole 16-byte format block. A missing pad byte after an
// odd-sized last chunk is tolerated, as writers often drop it.
int CheckWavChunks(const unsigned char* data, long size)
{
    if (size < WAV_HEAD_SIZE + WAV_FORMAT_SIZE)
        return WAV_NOT_WAV;
    uint64_t end = 8 + static_cast<uint64_t>(LoadLeU32(data + 4));
    if (end < WAV_HEAD_SIZE + WAV_FORMAT_SIZE || end > static_cast<uint64_t>(size))
        return WAV_NOT_WAV;
    uint64_t at = 12;
    while (at + 8 <= end) {
        uint64_t length = LoadLeU32(data + at + 4);
        if (at + 8 + length > end)
            return WAV_NOT_WAV;
        if (std::memcmp(data + at, "fmt ", 4) == 0 && length < 16)
            return WAV_NOT_WAV;
        at += 8 + length + (length & 1);
    }
    return WAV_OK;
}

int CheckWavImage(const unsigned char* data, long size, WavFormat* format)
{
    if (size < WAV_HEAD_SIZE + WAV_FORMAT_SIZE || CheckWavHead(data) != WAV_OK)
        return WAV_NOT_WAV;
    int result = CheckWavFormat(data + WAV_HEAD_SIZE, format);
    if (result != WAV_OK)
        return result;
    return CheckWavChunks(data, size);
}

}  // namespace tessel
