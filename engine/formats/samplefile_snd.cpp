// .snd files: a big-endian header of six words, then the data at its offset.
#include "formats/loader.h"
#include "formats/samplefile.h"
#include "formats/samplefile_common.h"

namespace tessel {
namespace {

constexpr uint32_t SND_HEADER_SIZE = 24;
constexpr uint32_t SND_MULAW = 1;
constexpr uint32_t SND_LINEAR16 = 3;
constexpr uint32_t SND_SIZE_UNKNOWN = 0xFFFFFFFFu;

uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

SampleRecord* ReadSndSample(SampleRecord* record, void* stream)
{
    uint8_t header[SND_HEADER_SIZE];
    if (ReadBlock(header, SND_HEADER_SIZE, stream) < SND_HEADER_SIZE) return nullptr;
    uint32_t offset = Be32(header + 4);
    uint32_t size = Be32(header + 8);
    uint32_t encoding = Be32(header + 12);
    uint32_t channels = Be32(header + 20);
    if (channels < 1 || channels > 2 || encoding >= 4 || offset < SND_HEADER_SIZE ||
        offset - SND_HEADER_SIZE > 0x7FFFFFFF)
        return nullptr;
    if (SeekStream(stream, static_cast<int32_t>(offset - SND_HEADER_SIZE), 1) != 0)
        return nullptr;
    uint32_t left = StreamBytesLeft(stream);
    // The format lets a writer leave the size open: the data then runs to the end.
    if (size == SND_SIZE_UNKNOWN && left != 0xFFFFFFFFu) size = left;
    bool streamed = (record->loadFlags & LOAD_STREAM_BUFFER) != 0;
    if (!streamed && size > left) return nullptr;

    record->defaultPan = 32;
    record->defaultVolume = 64;
    record->loopStart = 0;
    record->loopEnd = 0;
    record->c5Speed = Be32(header + 16);
    record->flags = channels == 2 ? SAMPLE_STEREO : 0;
    if (encoding == SND_MULAW)
        return SampleResult(record, ReadDecodedSample(record, stream, size, SOURCE_MULAW));
    if (encoding == SND_LINEAR16)
        return SampleResult(record, ReadDecodedSample(record, stream, size / 2, SOURCE_BE16));
    // Encodings 0 and 2: signed 8-bit values as the engine holds them.
    record->length = size;
    if (!SampleDataFits(size, false)) return nullptr;
    return SampleResult(record, ReadSampleData(record, stream));
}

}  // namespace tessel
