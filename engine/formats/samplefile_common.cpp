#include "formats/samplefile_common.h"

#include "core/stream.h"
#include "formats/loader.h"

namespace tessel {
namespace {

int16_t MulawToLinear(uint8_t byte)
{
    uint8_t u = static_cast<uint8_t>(~byte);
    int exponent = (u >> 4) & 7;
    int magnitude = (((u & 0x0F) << 3) + 0x84) << exponent;
    return static_cast<int16_t>((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

uint32_t SourceBytes(SourceEncoding encoding)
{
    switch (encoding) {
    case SOURCE_MULAW: return 1;
    case SOURCE_BE16: return 2;
    case SOURCE_PCM24: return 3;
    case SOURCE_PCM32: return 4;
    }
    return 1;
}

void Put16(uint8_t* out, int value)
{
    out[0] = static_cast<uint8_t>(value & 0xFF);
    out[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Decodes in place: the block holds `values` source values and room for as many
// 16-bit ones. Mu-law grows, so it is decoded from the end.
void Decode(uint8_t* block, uint32_t values, SourceEncoding encoding)
{
    if (encoding == SOURCE_MULAW) {
        for (uint32_t k = values; k-- > 0;) Put16(block + 2 * k, MulawToLinear(block[k]));
        return;
    }
    uint32_t size = SourceBytes(encoding);
    for (uint32_t k = 0; k < values; ++k) {
        const uint8_t* in = block + static_cast<size_t>(k) * size;
        // Big-endian 16-bit swaps its bytes; wider PCM keeps its two top bytes.
        uint8_t low = encoding == SOURCE_BE16 ? in[1] : in[size - 2];
        uint8_t high = encoding == SOURCE_BE16 ? in[0] : in[size - 1];
        block[2 * k] = low;
        block[2 * k + 1] = high;
    }
}

}  // namespace

uint32_t StreamBytesLeft(void* stream)
{
    if (stream == &engine.memoryStream) {
        const MemoryStream& memory = engine.memoryStream;
        uint64_t position = static_cast<uint64_t>(memory.current - memory.base);
        return position < memory.length ? memory.length - static_cast<uint32_t>(position) : 0;
    }
    uint32_t position = TellStream(stream);
    if (position == 0xFFFFFFFFu || SeekStream(stream, 0, 2) != 0) return 0xFFFFFFFFu;
    uint32_t end = TellStream(stream);
    if (SeekStream(stream, static_cast<int32_t>(position), 0) != 0) return 0;
    return end != 0xFFFFFFFFu && end >= position ? end - position : 0xFFFFFFFFu;
}

bool SampleDataFits(uint32_t length, bool wide)
{
    // The reader's tail is at most 32,799 values plus the loop's length.
    uint64_t values = 2 * static_cast<uint64_t>(length) + 32799;
    return values * (wide ? 2 : 1) <= 0xFFFFFFFFu;
}

int ReadDecodedSample(SampleRecord* record, void* stream, uint32_t values,
                      SourceEncoding encoding)
{
    if (record->loadFlags & LOAD_STREAM_BUFFER) values = 65536;
    uint32_t size = SourceBytes(encoding);
    uint64_t room = static_cast<uint64_t>(values) * (size > 2 ? size : 2);
    if (values == 0 || room > 0xFFFFFFFFu || !SampleDataFits(values, true)) return ERR_NO_FORMAT;
    auto* block = static_cast<uint8_t*>(engine.hooks.allocate(static_cast<uint32_t>(room)));
    if (!block) return ERR_NO_SAMPLE_MEMORY;
    ReadBlock(block, values * size, stream);
    Decode(block, values, encoding);

    record->flags = static_cast<uint8_t>((record->flags & (SAMPLE_STEREO | SAMPLE_LOOP |
                                                            SAMPLE_PINGPONG)) | SAMPLE_16BIT);
    record->loadFlags &= static_cast<uint8_t>(~LOAD_CONVERTED);
    record->length = values;
    // The decoded values reach the sample reader through a memory stream of
    // their own; the caller's stream and hooks are put back afterwards.
    StreamHooks hooks = engine.hooks;
    MemoryStream memory = engine.memoryStream;
    void* decoded = SelectStream(block, IO_MEMORY, values * 2);
    int result = ReadSampleData(record, decoded);
    engine.hooks = hooks;
    engine.memoryStream = memory;
    engine.hooks.release(block);
    return result;
}

SampleRecord* SampleResult(SampleRecord* record, int result)
{
    if (result == ENGINE_OK && record->length != 0 && record->data) return record;
    if (record->data) engine.hooks.release(record->data);
    record->data = nullptr;
    return nullptr;
}

}  // namespace tessel
