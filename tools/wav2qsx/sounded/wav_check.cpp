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

namespace {

constexpr uint32_t PLACEHOLDER_FROM = 0x7FFFF000;   // lengths no real chunk here has

// One walk over the chunks up to `end`; false when a chunk runs past it (the
// data chunk only when `dataMayRunOut`, which takes what is there instead).
bool WalkChunks(const unsigned char* data, uint64_t end, bool dataMayRunOut, int blockAlign, WavLayout* layout)
{
    uint64_t at = 12;
    while (at + 8 <= end) {
        const uint64_t length = LoadLeU32(data + at + 4);
        const bool isData = std::memcmp(data + at, "data", 4) == 0;
        if (std::memcmp(data + at, "fmt ", 4) == 0 && length < 16)
            return false;
        if (isData) {
            layout->dataStart = at + 8;
            layout->dataStored = static_cast<uint32_t>(length);
            layout->dataLength = length;
        }
        const uint64_t room = end - (at + 8);
        // Only reached when the lengths as they stand do not fit the file.
        const bool placeholder = isData && dataMayRunOut && (length >= PLACEHOLDER_FROM || (length == 0 && room > 0));
        if (length > room || placeholder) {
            if (!isData || !dataMayRunOut)
                return false;
            const uint64_t frame = blockAlign > 0 ? static_cast<uint64_t>(blockAlign) : 1;
            layout->dataLength = room - room % frame;
            layout->repairs |= placeholder ? WAV_DATA_TO_END : WAV_DATA_CUT;
            layout->end = layout->dataStart + layout->dataLength;
            return true;
        }
        at += 8 + length + (length & 1);
    }
    return true;
}

}  // namespace

int ReadWavLayout(const unsigned char* data, uint64_t size, int blockAlign, WavLayout* layout)
{
    *layout = WavLayout{};
    if (size < WAV_HEAD_SIZE + WAV_FORMAT_SIZE)
        return WAV_NOT_WAV;
    layout->riffLength = LoadLeU32(data + 4);
    // A RIFF length that holds every chunk is kept, and so are the bytes after it.
    const uint64_t riffEnd = 8 + static_cast<uint64_t>(layout->riffLength);
    if (riffEnd >= WAV_HEAD_SIZE + WAV_FORMAT_SIZE && riffEnd <= size &&
        WalkChunks(data, riffEnd, false, blockAlign, layout)) {
        layout->end = size;
        return WAV_OK;
    }
    *layout = WavLayout{};
    layout->riffLength = LoadLeU32(data + 4);
    layout->end = size;
    if (riffEnd != size)
        layout->repairs |= WAV_RIFF_TO_END;
    return WalkChunks(data, size, true, blockAlign, layout) ? WAV_OK : WAV_NOT_WAV;
}

void StoreWavImage(const unsigned char* data, const WavLayout& layout, unsigned char* out)
{
    std::memcpy(out, data, static_cast<size_t>(layout.end));
    if (layout.repairs == 0)
        return;
    StoreLe32(out + 4, static_cast<int32_t>(layout.end - 8));
    if (layout.repairs & (WAV_DATA_TO_END | WAV_DATA_CUT))
        StoreLe32(out + layout.dataStart - 4, static_cast<int32_t>(layout.dataLength));
}

}  // namespace tessel
