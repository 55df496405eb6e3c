// S3M instrument files: the 80-byte sample header of the S3M layout, then the
// unsigned sample data.
#include <cstring>

#include "formats/loader.h"
#include "formats/samplefile.h"
#include "formats/samplefile_common.h"

namespace tessel {

// Length, loop and volume are taken as the header gives them; ReadSampleData later cuts them to
// range. The data is read from byte 80, right behind the header.
SampleRecord* ReadS3iSample(SampleRecord* record, void* stream)
{
    uint8_t header[80];
    if (ReadBlock(header, sizeof header, stream) < sizeof header) return nullptr;
    uint8_t flags = header[31];
    if (header[0] != 1 || (flags & 0x02)) return nullptr;  // samples only, mono only
    bool wide = (flags & 0x04) != 0;
    record->length = Le32(header + 16);
    record->loopStart = Le32(header + 20);
    record->loopEnd = Le32(header + 24);
    record->defaultVolume = header[28];
    record->c5Speed = Le32(header + 32);
    std::memcpy(record->name, header + 48, sizeof record->name);
    // SAMPLE_UNSIGNED has ReadSampleData shift the values to signed: an 8-bit 0x80 becomes 0.
    record->flags = static_cast<uint8_t>(SAMPLE_UNSIGNED | (wide ? SAMPLE_16BIT : 0) |
                                         ((flags & 0x01) ? SAMPLE_LOOP : 0));
    if (!SampleDataFits(record->length, wide)) return nullptr;
    uint64_t bytes = static_cast<uint64_t>(record->length) * (wide ? 2 : 1);
    // Without this a truncated file would load as a shorter sample. Stream buffers are exempt, as
    // ReadSampleData fixes their length at 65,536 values and pads with silence.
    if (!(record->loadFlags & LOAD_STREAM_BUFFER) && bytes > StreamBytesLeft(stream))
        return nullptr;
    return SampleResult(record, ReadSampleData(record, stream));
}

}  // namespace tessel
