// LoadSampleFile: recognises a sample file and hands it to its reader.
#include <cstring>

#include "core/render_gate.h"
#include "core/stream.h"
#include "formats/detect.h"
#include "formats/samplefile.h"

namespace tessel {

// Picks a reader by the four-byte tags at fixed offsets in the head, then lets it fill a zeroed
// record from the stream. LoadSampleFile reads the head, steps the stream back and only then calls
// the reader, which thus starts where the head did. A null result from either step releases the
// record.
SampleReader DetectSampleFile(const uint8_t* head)
{
    if (std::memcmp(head + 8, "ASFF", 4) == 0) return ReadAsSample;
    if (std::memcmp(head, ".snd", 4) == 0) return ReadSndSample;
    if (std::memcmp(head + 8, "WAVE", 4) == 0) return ReadWavSample;
    if (std::memcmp(head + 76, "SCRS", 4) == 0) return ReadS3iSample;
    return nullptr;
}

SampleRecord* LoadSampleFile(void* stream, uint32_t flags, uint32_t memoryLength)
{
    if (!stream || MemoryWithoutLength(flags, memoryLength) || InsideRender()) return nullptr;
    stream = SelectStream(stream, flags, memoryLength);
    auto* record = static_cast<SampleRecord*>(engine.hooks.allocate(SAMPLE_RECORD_SIZE));
    if (!record) return nullptr;
    std::memset(static_cast<void*>(record), 0, SAMPLE_RECORD_SIZE);
    if (flags & SAMPLE_STREAM_BUFFER) record->loadFlags |= LOAD_STREAM_BUFFER;

    uint8_t head[SAMPLE_HEAD_SIZE];
    // ReadBlock zeroes what a short file does not fill, so no tag is compared with leftover stack
    // bytes.
    uint32_t got = ReadBlock(head, SAMPLE_HEAD_SIZE, stream);
    // Steps back by the bytes really read, not by the head's size.
    if (got) SeekStream(stream, -static_cast<int32_t>(got), 1);

    SampleReader reader = DetectSampleFile(head);
    SampleRecord* result = reader ? reader(record, stream) : nullptr;
    if (!result) {
        // A reader that gives up late may already have read the data.
        if (record->data) engine.hooks.release(record->data);
        engine.hooks.release(record);
    }
    return result;
}

}  // namespace tessel
