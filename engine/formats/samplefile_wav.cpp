// WAV files: PCM "data" described by the "fmt " chunk before it, and an
// optional "smpl" chunk with the loop.
#include <cstring>

#include "formats/loader.h"
#include "formats/samplefile.h"
#include "formats/samplefile_common.h"

namespace tessel {
namespace {

constexpr uint16_t WAVE_PCM = 1;
constexpr uint16_t WAVE_EXTENSIBLE = 0xFFFE;
constexpr uint32_t FORMAT_READ_SIZE = 40;  // the plain fields and the extensible ones
constexpr uint32_t LOOP_READ_SIZE = 60;
constexpr uint32_t TAIL_VALUES = 31;

struct WaveFormat {
    bool present;
    bool pcm;
    uint16_t channels;
    uint32_t rate;
    uint16_t blockAlign;
};

WaveFormat ParseFormat(const uint8_t* fields, uint32_t size)
{
    WaveFormat format{};
    format.present = true;
    uint16_t tag = Le16(fields);
    // An extensible header names its real format in the first word of its GUID.
    format.pcm = tag == WAVE_PCM || (tag == WAVE_EXTENSIBLE && size >= FORMAT_READ_SIZE &&
                                     Le16(fields + 24) == WAVE_PCM);
    format.channels = Le16(fields + 2);
    format.rate = Le32(fields + 4);
    format.blockAlign = Le16(fields + 12);
    return format;
}

// Fills the header fields from the format and reads the chunk's values.
// Returns the data bytes consumed, or 0 when the chunk is not read.
uint32_t ReadData(SampleRecord* record, const WaveFormat& format, uint32_t dataSize,
                  void* stream, int* result)
{
    *result = ENGINE_OK;
    uint32_t channels = format.channels;
    if (!format.pcm || (channels != 1 && channels != 2) || format.blockAlign % channels != 0)
        return 0;
    uint32_t width = format.blockAlign / channels;  // bytes of one value in the file
    if (width < 1 || width > 4) return 0;
    bool streamed = (record->loadFlags & LOAD_STREAM_BUFFER) != 0;
    if (!streamed && dataSize > StreamBytesLeft(stream)) {
        *result = ERR_NO_FORMAT;
        return 0;
    }
    uint32_t length = dataSize / format.blockAlign * channels;
    record->defaultPan = 32;
    record->defaultVolume = 64;
    record->length = length;
    record->loopStart = 0;
    record->loopEnd = 0;
    record->c5Speed = format.rate;
    record->flags = channels == 2 ? SAMPLE_STEREO : 0;
    if (width > 2) {
        *result = ReadDecodedSample(record, stream, length,
                                    width == 3 ? SOURCE_PCM24 : SOURCE_PCM32);
        return length * width;
    }
    record->flags |= width == 1 ? SAMPLE_UNSIGNED : SAMPLE_16BIT;
    if (!SampleDataFits(length, width == 2)) {
        *result = ERR_NO_FORMAT;
        return 0;
    }
    *result = ReadSampleData(record, stream);
    return length * width;
}

// Writes `count` tail values behind the loop [from, to) of the block, pass after
// pass; ping-pong loops alternate, starting backwards.
void FillTail(uint8_t* base, uint32_t b, uint32_t from, uint32_t to, uint32_t count,
              bool pingpong)
{
    uint32_t loop = to - from;
    uint8_t* out = base + static_cast<size_t>(to) * b;
    bool backwards = pingpong;
    while (count) {
        uint32_t l = loop < count ? loop : count;
        for (uint32_t k = 0; k < l; ++k) {
            uint32_t index = backwards ? to - 1 - k : from + k;
            std::memcpy(out, base + static_cast<size_t>(index) * b, b);
            out += b;
        }
        count -= l;
        if (pingpong) backwards = !backwards;
    }
}

// A loop met after the data was read: the sample is cut to the loop's end and
// given the tail the loop needs. Positions in the file count frames.
void ApplyLoop(SampleRecord* record, uint32_t start, uint32_t end, bool pingpong)
{
    uint32_t channels = (record->flags & SAMPLE_STEREO) ? 2 : 1;
    uint32_t b = (record->flags & SAMPLE_16BIT) ? 2 : 1;
    uint32_t frames = record->length / channels;
    if (end > frames) end = frames;
    if (start >= end) return;
    uint32_t loop = end - start;
    uint32_t length = end * channels;
    uint32_t tail = TAIL_VALUES + (pingpong ? loop : 0);
    uint64_t needed = static_cast<uint64_t>(length + tail) * b;
    uint64_t held = static_cast<uint64_t>(record->length + TAIL_VALUES) * b;
    auto* base = static_cast<uint8_t*>(record->data);
    if (needed > held) {
        base = static_cast<uint8_t*>(engine.hooks.resize(base, static_cast<uint32_t>(needed)));
        if (!base) return;  // the sample keeps playing unlooped
        record->data = base;
    }
    // The right channel follows the left one's new end.
    if (channels == 2) std::memmove(base + static_cast<size_t>(end) * b,
                                    base + static_cast<size_t>(frames) * b,
                                    static_cast<size_t>(end) * b);
    // The tail follows the last channel's loop.
    FillTail(base, b, length - loop, length, tail, pingpong);
    record->loopStart = start * channels;
    record->loopEnd = length;
    record->length = length;
    record->flags |= SAMPLE_LOOP | (pingpong ? SAMPLE_PINGPONG : 0);
}

}  // namespace

SampleRecord* ReadWavSample(SampleRecord* record, void* stream)
{
    uint8_t header[12];
    if (ReadBlock(header, 12, stream) < 12) return nullptr;
    uint64_t left = ((static_cast<uint64_t>(Le32(header + 4)) + 1) & ~1ull);
    left = left > 4 ? left - 4 : 0;
    WaveFormat format{};
    SampleRecord* result = nullptr;
    while (left > 8) {
        uint8_t chunk[8];
        if (ReadBlock(chunk, 8, stream) < 8) break;
        uint32_t size = Le32(chunk + 4);
        uint64_t padded = static_cast<uint64_t>(size) + (size & 1);
        left -= 8;
        // A chunk that runs past the file's end damages the file, unless the
        // sample is already in: then the walk just ends there.
        if (padded > left) {
            if (result) break;
            return nullptr;
        }
        uint32_t consumed = 0;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t fields[FORMAT_READ_SIZE];
            if (size < 16) return SampleResult(record, ERR_NO_FORMAT);
            consumed = ReadBlock(fields, size < FORMAT_READ_SIZE ? size : FORMAT_READ_SIZE, stream);
            format = ParseFormat(fields, consumed);
        } else if (std::memcmp(chunk, "data", 4) == 0 && format.present && !result) {
            int status;
            consumed = ReadData(record, format, size, stream, &status);
            if (status != ENGINE_OK) return SampleResult(record, status);
            if (consumed) result = record;
            // A stream buffer stays positioned for the refills.
            if (result && (record->loadFlags & LOAD_STREAM_BUFFER)) break;
        } else if (std::memcmp(chunk, "smpl", 4) == 0 && result &&
                   !(record->loadFlags & LOAD_STREAM_BUFFER)) {
            // A loop met before the data is dropped: the data sets the sample anew.
            uint8_t fields[LOOP_READ_SIZE];
            consumed = ReadBlock(fields, size < LOOP_READ_SIZE ? size : LOOP_READ_SIZE, stream);
            // The file's loop end is the last value played; ours is exclusive.
            if (consumed >= 52 && Le32(fields + 28) != 0)
                ApplyLoop(record, Le32(fields + 44), Le32(fields + 48) + 1,
                          (fields[40] & 1) != 0);
        }
        uint64_t skip = padded > consumed ? padded - consumed : 0;
        if (skip > 0x7FFFFFFF || (skip && SeekStream(stream, static_cast<int32_t>(skip), 1) != 0))
            break;
        left -= padded;
    }
    return result ? SampleResult(record, ENGINE_OK) : nullptr;
}

}  // namespace tessel
