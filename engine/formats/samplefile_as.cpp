// The engine's own sample files: a RIFF form "ASFF" holding one "SAMP" chunk,
// the sample record as it stands in memory followed by its converted data.
#include <cstring>

#include "core/render_gate.h"
#include "core/stream.h"
#include "formats/loader.h"
#include "formats/samplefile.h"
#include "formats/samplefile_common.h"

namespace tessel {
namespace {

constexpr uint32_t AS_HEADER_SIZE = 12;
constexpr uint32_t RECORD_BODY_SIZE = 56;  // the record after its magic and size

void PutLe32(uint8_t* p, uint32_t value)
{
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(value >> (8 * k));
}

bool WriteAll(const void* bytes, uint32_t size, void* stream)
{
    return size == 0 || engine.hooks.write(bytes, 1, size, stream) == size;
}

// Reads the record of a "SAMP" chunk and its data; null when the chunk is damaged.
SampleRecord* ReadSampChunk(SampleRecord* record, uint32_t chunkSize, void* stream)
{
    uint8_t requested = record->loadFlags & LOAD_STREAM_BUFFER;
    if (chunkSize < RECORD_BODY_SIZE) return nullptr;
    if (ReadBlock(reinterpret_cast<uint8_t*>(record) + 8, RECORD_BODY_SIZE, stream) <
        RECORD_BODY_SIZE)
        return nullptr;
    record->data = nullptr;  // the file's pointer field means nothing
    record->loadFlags |= requested;
    bool wide = (record->flags & SAMPLE_16BIT) != 0;
    if (!SampleDataFits(record->length, wide)) return nullptr;
    // A stream buffer starts with what the file holds and is refilled later;
    // any other sample must be in the chunk and in the stream as a whole.
    if (!(record->loadFlags & LOAD_STREAM_BUFFER)) {
        uint64_t bytes = static_cast<uint64_t>(record->length) * (wide ? 2 : 1);
        if (bytes > chunkSize - RECORD_BODY_SIZE || bytes > StreamBytesLeft(stream))
            return nullptr;
    }
    return SampleResult(record, ReadSampleData(record, stream));
}

}  // namespace

SampleRecord* ReadAsSample(SampleRecord* record, void* stream)
{
    uint8_t header[AS_HEADER_SIZE];
    if (ReadBlock(header, AS_HEADER_SIZE, stream) < AS_HEADER_SIZE) return nullptr;
    uint32_t size = Le32(header + 4);
    if (size < 4) return nullptr;
    uint32_t left = size - 4;
    while (left >= 8) {
        uint8_t chunk[8];
        if (ReadBlock(chunk, 8, stream) < 8) break;
        uint32_t chunkSize = Le32(chunk + 4);
        left -= 8;
        if (chunkSize > left || chunkSize > StreamBytesLeft(stream)) return nullptr;
        // The first sample read is the result: a second "SAMP" would overwrite
        // the record that already owns data.
        if (std::memcmp(chunk, "SAMP", 4) == 0) return ReadSampChunk(record, chunkSize, stream);
        if (SeekStream(stream, static_cast<int32_t>(chunkSize), 1) != 0) break;
        left -= chunkSize;
    }
    return nullptr;
}

uint32_t SaveSampleFile(SampleRecord* sample, void* stream, uint32_t flags,
                        uint32_t memoryLength)
{
    if (!sample || std::memcmp(sample->magic, "SAMP", 4) != 0 || sample->length == 0 ||
        !sample->data)
        return 0;
    uint64_t dataBytes = static_cast<uint64_t>(sample->length) *
                         ((sample->flags & SAMPLE_16BIT) ? 2 : 1);
    uint64_t total = AS_HEADER_SIZE + SAMPLE_RECORD_SIZE + dataBytes;
    if (total > 0xFFFFFFFFu) return 0;
    if (!stream) return static_cast<uint32_t>(total);
    if (InsideRender() || MemoryWithoutLength(flags, memoryLength)) return 0;
    stream = SelectStream(stream, flags, memoryLength);

    uint8_t header[AS_HEADER_SIZE + SAMPLE_RECORD_SIZE];
    std::memcpy(header, "RIFF", 4);
    PutLe32(header + 4, static_cast<uint32_t>(total - 8));
    std::memcpy(header + 8, "ASFF", 4);
    uint8_t* record = header + AS_HEADER_SIZE;
    std::memcpy(record, sample, SAMPLE_RECORD_SIZE);
    PutLe32(record + 4, static_cast<uint32_t>(RECORD_BODY_SIZE + dataBytes));
    std::memset(record + 56, 0, 8);  // the data pointer and the reserved word
    // A write that falls short is a failed save, not a smaller file.
    if (!WriteAll(header, sizeof header, stream) ||
        !WriteAll(sample->data, static_cast<uint32_t>(dataBytes), stream))
        return 0;
    return static_cast<uint32_t>(total);
}

}  // namespace tessel
