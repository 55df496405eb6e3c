#include "formats/fmt_it_samples.h"

#include <cstring>

#include "formats/fmt_s3m_common.h"

namespace tessel {
namespace {

constexpr uint8_t IT_HAS_DATA = 0x01;
constexpr uint8_t IT_16BIT = 0x02;
constexpr uint8_t IT_COMPRESSED = 0x08;
constexpr uint8_t IT_LOOP = 0x10;
constexpr uint8_t IT_PINGPONG = 0x40;
constexpr uint8_t CONVERT_SIGNED = 0x01;
constexpr uint8_t CONVERT_DOUBLE_DELTA = 0x04;
constexpr uint32_t MAX_PACKED_BLOCK = 0xFFFF;

struct BitReader {
    const uint8_t* data;
    uint32_t size;
    uint64_t position;  // in bits
};

// Bits come lowest first.
bool ReadBits(BitReader* reader, unsigned count, uint32_t* value)
{
    if (reader->position + count > uint64_t{reader->size} * 8) return false;
    uint32_t v = 0;
    for (unsigned i = 0; i < count; ++i, ++reader->position) {
        uint32_t bit = (reader->data[reader->position >> 3] >> (reader->position & 7)) & 1;
        v |= bit << i;
    }
    *value = v;
    return true;
}

// A new width never repeats the current one, so the codes skip it.
unsigned NextWidth(unsigned width, uint32_t code)
{
    return code < width ? code : code + 1;
}

int32_t SignExtend(uint32_t value, unsigned bits)
{
    uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return static_cast<int32_t>(value ^ sign) - static_cast<int32_t>(sign);
}

// The data of a compressed sample as a stream for ReadSampleData.
struct DecodedStream {
    const uint8_t* data;
    uint32_t size;
    uint32_t position;
};

uint32_t ReadDecoded(void* buffer, uint32_t size, uint32_t count, void* stream)
{
    auto* decoded = static_cast<DecodedStream*>(stream);
    if (size == 0) return 0;
    uint32_t fit = (decoded->size - decoded->position) / size;
    uint32_t items = count < fit ? count : fit;
    std::memcpy(buffer, decoded->data + decoded->position, size_t{items} * size);
    decoded->position += items * size;
    return items;
}

// Decodes block after block until the sample is complete or the stream ends; the
// output grows only with what the file really holds.
int ReadCompressed(SampleRecord* sample, void* stream, bool doubleDelta)
{
    bool wide = (sample->flags & SAMPLE_16BIT) != 0;
    uint32_t width = wide ? 2 : 1;
    uint32_t blockValues = wide ? 0x4000 : 0x8000;
    auto* packed = static_cast<uint8_t*>(engine.hooks.allocate(MAX_PACKED_BLOCK));
    if (!packed) return ERR_NO_SAMPLE_MEMORY;
    uint8_t* values = nullptr;
    uint32_t got = 0;
    while (got < sample->length) {
        uint8_t sizeField[2];
        if (ReadBlock(sizeField, 2, stream) < 2) break;
        uint32_t packedSize = Le16(sizeField);
        uint32_t available = ReadBlock(packed, packedSize, stream);
        uint32_t wanted = sample->length - got < blockValues ? sample->length - got : blockValues;
        uint32_t bytes = (got + wanted) * width;
        auto* grown = static_cast<uint8_t*>(values ? engine.hooks.resize(values, bytes)
                                                   : engine.hooks.allocate(bytes));
        if (!grown) {
            engine.hooks.release(values);
            engine.hooks.release(packed);
            return ERR_NO_SAMPLE_MEMORY;
        }
        values = grown;
        uint32_t made = DecodeItBlock(packed, available, values + size_t{got} * width, wanted, wide,
                                      doubleDelta);
        got += made;
        if (made < wanted) break;  // truncated or corrupt: keep what decoded
    }
    engine.hooks.release(packed);

    // The decoded values take the path of plain data, through hooks that read them.
    sample->length = got;
    DecodedStream decoded = {values, got * width, 0};
    StreamHooks saved = engine.hooks;
    engine.hooks.read = ReadDecoded;
    int result = ReadSampleData(sample, &decoded);
    engine.hooks = saved;
    if (values) engine.hooks.release(values);
    return result;
}

}  // namespace

uint32_t DecodeItBlock(const uint8_t* packed, uint32_t size, uint8_t* out, uint32_t count,
                       bool wide, bool doubleDelta)
{
    const unsigned valueBits = wide ? 16 : 8;
    const unsigned fullWidth = valueBits + 1;
    const unsigned widthCodeBits = wide ? 4 : 3;
    BitReader reader = {packed, size, 0};
    unsigned width = fullWidth;
    uint32_t first = 0, second = 0, made = 0;
    while (made < count) {
        uint32_t v;
        if (!ReadBits(&reader, width, &v)) break;
        if (width < 7) {
            // Narrow widths: the one code with only the top bit set changes width.
            if (v == 1u << (width - 1)) {
                if (!ReadBits(&reader, widthCodeBits, &v)) break;
                width = NextWidth(width, v + 1);
                continue;
            }
        } else if (width < fullWidth) {
            // Middle widths: a small range just below the largest value.
            uint32_t border = (((1u << valueBits) - 1) >> (fullWidth - width)) - valueBits / 2;
            if (v > border && v <= border + valueBits) {
                width = NextWidth(width, v - border);
                continue;
            }
        } else if (v & (1u << valueBits)) {
            // Full width: the extra top bit announces the new width.
            width = (v + 1) & 0xFF;
            if (width == 0 || width > fullWidth) break;
            continue;
        }
        first += static_cast<uint32_t>(SignExtend(v, width < valueBits ? width : valueBits));
        second += first;
        uint32_t value = doubleDelta ? second : first;
        if (wide) {
            out[2 * made] = static_cast<uint8_t>(value);
            out[2 * made + 1] = static_cast<uint8_t>(value >> 8);
        } else {
            out[made] = static_cast<uint8_t>(value);
        }
        ++made;
    }
    return made;
}

int LoadItSample(SampleRecord* sample, const uint8_t* h, void* stream, uint32_t base)
{
    uint8_t flags = h[18];
    uint8_t convert = h[46];
    // Without its data flag a header has no sample behind it.
    sample->length = (flags & IT_HAS_DATA) ? Le32(h + 48) : 0;
    sample->loopStart = Le32(h + 52);
    sample->loopEnd = Le32(h + 56);
    sample->defaultVolume = h[19];
    sample->c5Speed = Le32(h + 60);
    sample->flags = SAMPLE_MODULE;
    if (flags & IT_LOOP) sample->flags |= SAMPLE_LOOP;
    if (flags & IT_16BIT) sample->flags |= SAMPLE_16BIT;
    if (flags & IT_PINGPONG) sample->flags |= SAMPLE_PINGPONG;
    if (h[47] & 0x80) sample->flags |= SAMPLE_PANNED;
    if (!(convert & CONVERT_SIGNED)) sample->flags |= SAMPLE_UNSIGNED;
    sample->defaultPan = h[47] & 127;
    sample->loadFlags = 0;
    if (sample->length == 0) return ENGINE_OK;
    if (!SeekFromBase(stream, base, Le32(h + 72))) {
        sample->length = 0;
        return ENGINE_OK;
    }
    // Stereo data holds the left channel first: reading `length` values keeps it.
    if (flags & IT_COMPRESSED)
        return ReadCompressed(sample, stream, (convert & CONVERT_DOUBLE_DELTA) != 0);
    return ReadSampleData(sample, stream);
}

}  // namespace tessel
