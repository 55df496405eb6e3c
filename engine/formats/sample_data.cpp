// ReadSampleData: reads a sample's values from the stream and brings them into
// the engine's form (signed, little-endian, channels one after the other, a tail
// behind the last value for the mixer to read past the end).
#include <cstring>

#include "formats/loader.h"

namespace tessel {
namespace {

constexpr uint32_t STREAM_BUFFER_VALUES = 65536;
constexpr uint32_t TAIL_VALUES = 31;
constexpr uint32_t STEREO_STREAM_TAIL = 32768 + 31;
// Far beyond any real sample; keeps every block size within 32 bits. A longer
// length field is cut to it, and then to what the stream holds.
constexpr uint32_t MAX_SAMPLE_VALUES = 0x3FFFFFF0u;
constexpr uint32_t FIRST_READ_VALUES = 65536;

// A loop that ends past the data is cut to it; one with no values left (or an
// end before its start) is no loop at all.
void ClampLoop(SampleRecord* sample)
{
    if (sample->loopEnd > sample->length) sample->loopEnd = sample->length;
    if (sample->loopEnd <= sample->loopStart) sample->flags &= ~(SAMPLE_LOOP | SAMPLE_PINGPONG);
}

// Reads up to `wanted` values of `width` bytes into a block that grows with what
// the stream really holds, so that a length field larger than the file costs no
// more memory than the file. Returns null (having freed everything) when an
// allocation fails; *got is the number of whole values read.
uint8_t* ReadValues(void* stream, uint32_t wanted, unsigned width, uint32_t* got)
{
    uint32_t capacity = wanted < FIRST_READ_VALUES ? wanted : FIRST_READ_VALUES;
    auto* block = static_cast<uint8_t*>(engine.hooks.allocate(capacity * width));
    *got = 0;
    if (!block) return nullptr;
    for (;;) {
        uint32_t room = capacity - *got;
        uint32_t n = engine.hooks.read(block + size_t{*got} * width, width, room, stream);
        if (n > room) n = room;
        *got += n;
        if (n < room || *got == wanted) return block;
        uint32_t larger = capacity > wanted / 2 ? wanted : capacity * 2;
        auto* grown = static_cast<uint8_t*>(engine.hooks.resize(block, larger * width));
        if (!grown) {
            engine.hooks.release(block);
            return nullptr;
        }
        block = grown;
        capacity = larger;
    }
}

uint16_t GetValue16(const uint8_t* data, uint32_t index)
{
    return static_cast<uint16_t>(data[2 * index] | (data[2 * index + 1] << 8));
}

void PutValue16(uint8_t* data, uint32_t index, uint32_t value)
{
    data[2 * index] = static_cast<uint8_t>(value);
    data[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}

// Interleaved left/right values become all left values, then all right values.
bool Deinterleave(uint8_t* data, uint32_t length, unsigned width)
{
    uint32_t frames = length / 2;
    if (frames == 0) return true;
    auto* copy = static_cast<uint8_t*>(engine.hooks.allocate(frames * 2 * width));
    if (!copy) return false;
    std::memcpy(copy, data, size_t{frames} * 2 * width);
    for (uint32_t i = 0; i < frames; ++i) {
        std::memcpy(data + size_t{i} * width, copy + size_t{2 * i} * width, width);
        std::memcpy(data + size_t{frames + i} * width, copy + size_t{2 * i + 1} * width, width);
    }
    engine.hooks.release(copy);
    return true;
}

// Delta decoding with one running sum over the whole sample, then the unsigned
// to signed shift.
void DecodeValues(uint8_t* data, uint32_t length, uint8_t flags)
{
    bool delta = flags & SAMPLE_DELTA;
    bool isUnsigned = flags & SAMPLE_UNSIGNED;
    uint32_t sum = 0;
    if (flags & SAMPLE_16BIT) {
        for (uint32_t k = 0; k < length; ++k) {
            if (delta && (flags & SAMPLE_PANNED)) {
                sum += GetValue16(data, k);
                PutValue16(data, k, sum);
            } else if (delta) {
                for (unsigned half = 0; half < 2; ++half) {
                    sum += static_cast<uint32_t>(static_cast<int8_t>(data[2 * k + half]));
                    data[2 * k + half] = static_cast<uint8_t>(sum);
                }
            }
            if (isUnsigned) PutValue16(data, k, GetValue16(data, k) + 0x8000u);
        }
        return;
    }
    for (uint32_t k = 0; k < length; ++k) {
        if (delta) {
            sum += static_cast<uint32_t>(static_cast<int8_t>(data[k]));
            data[k] = static_cast<uint8_t>(sum);
        }
        if (isUnsigned) data[k] = static_cast<uint8_t>(data[k] + 0x80u);
    }
}

}  // namespace

uint32_t TailValues(const SampleRecord* sample)
{
    uint32_t tail = TAIL_VALUES;
    if ((sample->loadFlags & LOAD_STREAM_BUFFER) && (sample->flags & SAMPLE_STEREO))
        tail = STEREO_STREAM_TAIL;
    if (sample->flags & SAMPLE_PINGPONG) tail += sample->loopEnd - sample->loopStart;
    return tail;
}

// Behind a loop the tail continues it: forward passes from the loop start, and
// for ping-pong loops alternating with backward passes from the loop end,
// starting backwards. Without a loop the tail is silence.
void FillTail(uint8_t* data, const SampleRecord* sample, uint32_t tail, unsigned width)
{
    uint8_t* out = data + size_t{sample->length} * width;
    if (!(sample->flags & SAMPLE_LOOP)) {
        std::memset(out, 0, size_t{tail} * width);
        return;
    }
    uint32_t loopLength = sample->loopEnd - sample->loopStart;
    bool backward = (sample->flags & SAMPLE_PINGPONG) != 0;
    uint32_t written = 0;
    while (written < tail) {
        uint32_t pass = tail - written < loopLength ? tail - written : loopLength;
        for (uint32_t i = 0; i < pass; ++i) {
            uint32_t from = backward ? sample->loopEnd - 1 - i : sample->loopStart + i;
            std::memcpy(out + size_t{written + i} * width, data + size_t{from} * width, width);
        }
        written += pass;
        if (sample->flags & SAMPLE_PINGPONG) backward = !backward;
    }
}

int ReadSampleData(SampleRecord* sample, void* stream)
{
    unsigned width = (sample->flags & SAMPLE_16BIT) ? 2 : 1;
    bool streamBuffer = (sample->loadFlags & LOAD_STREAM_BUFFER) != 0;
    sample->data = nullptr;
    if (streamBuffer) {
        sample->flags |= SAMPLE_LOOP;
        sample->loopStart = 0;
        sample->loopEnd = STREAM_BUFFER_VALUES;
        sample->length = STREAM_BUFFER_VALUES;
    }
    if (!(sample->flags & SAMPLE_LOOP)) sample->flags &= ~(SAMPLE_LOOP | SAMPLE_PINGPONG);
    if (sample->defaultVolume > 64) sample->defaultVolume = 64;
    if (sample->length > MAX_SAMPLE_VALUES) sample->length = MAX_SAMPLE_VALUES;
    ClampLoop(sample);
    if (sample->length == 0) return ENGINE_OK;

    uint8_t* data;
    if (streamBuffer) {
        // The ring keeps its fixed size; what the stream does not hold is silence.
        uint32_t size = (STREAM_BUFFER_VALUES + TailValues(sample)) * width;
        data = static_cast<uint8_t*>(engine.hooks.allocate(size));
        if (!data) return ERR_NO_SAMPLE_MEMORY;
        uint32_t got = engine.hooks.read(data, width, STREAM_BUFFER_VALUES, stream);
        if (got > STREAM_BUFFER_VALUES) got = STREAM_BUFFER_VALUES;
        std::memset(data + size_t{got} * width, 0, size_t{STREAM_BUFFER_VALUES - got} * width);
    } else {
        // A truncated file gives a shorter sample: the values it really holds.
        uint32_t got = 0;
        data = ReadValues(stream, sample->length, width, &got);
        if (!data) return ERR_NO_SAMPLE_MEMORY;
        if (got == 0) {
            engine.hooks.release(data);
            sample->length = 0;
            ClampLoop(sample);
            return ENGINE_OK;
        }
        sample->length = got;
        ClampLoop(sample);
        auto* sized = static_cast<uint8_t*>(
            engine.hooks.resize(data, (sample->length + TailValues(sample)) * width));
        if (!sized) {
            engine.hooks.release(data);
            return ERR_NO_SAMPLE_MEMORY;
        }
        data = sized;
    }

    if (sample->flags & (SAMPLE_DELTA | SAMPLE_UNSIGNED | SAMPLE_STEREO)) {
        if ((sample->flags & SAMPLE_STEREO) && !(sample->loadFlags & LOAD_CONVERTED) &&
            !Deinterleave(data, sample->length, width)) {
            engine.hooks.release(data);
            return ERR_NO_SAMPLE_MEMORY;
        }
        DecodeValues(data, sample->length, sample->flags);
        if (!streamBuffer) {
            sample->flags &= ~(SAMPLE_DELTA | SAMPLE_UNSIGNED);
            sample->loadFlags |= LOAD_CONVERTED;
        }
    }

    uint32_t tail = TailValues(sample);
    if (sample->flags & SAMPLE_LOOP) sample->length = sample->loopEnd;
    FillTail(data, sample, tail, width);
    sample->data = data;
    std::memcpy(sample->magic, "SAMP", 4);
    sample->chunkSize = 56;
    return ENGINE_OK;
}

}  // namespace tessel
