// Writing a song image as an S3M file. The file is laid out in memory first and
// written with one call, so the pointer tables and the instrument headers (which
// carry the sample positions) are filled in place before anything reaches the disk,
// and the size is known before the output is touched.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/output_file.h"
#include "song_image.h"

namespace tessel::songmerge {

namespace {

// Largest packed pattern: 64 rows of 32 full entries and a row end each.
constexpr size_t kMaxPackedPattern = 2 + kRows * (1 + kChannels * 6);
constexpr uint32_t kMaxPointer = 0xFFFF;         // 16-bit paragraph pointers
constexpr uint32_t kMaxSamplePosition = 0xFFFFFF;  // 24-bit sample positions

struct OutBuffer {
    uint8_t* data;
    size_t size;
};

void Append(OutBuffer* out, const void* bytes, size_t count) {
    memcpy(out->data + out->size, bytes, count);
    out->size += count;
}

// Pads to the next paragraph (the buffer is zero-filled) and returns its number.
uint64_t AlignToParagraph(OutBuffer* out) {
    out->size = (out->size + 15) & ~static_cast<size_t>(15);
    return out->size / 16;
}

bool PatternUsed(SongImage* song, int p) {
    for (int c = 0; c < kChannels; ++c)
        for (int r = 0; r < kRows; ++r) {
            const uint8_t* cell = PatternCell(song, p, c, r);
            if (cell[CELL_NOTE] != kNothing || cell[CELL_INSTRUMENT] != kNothing ||
                cell[CELL_VOLUME] != kNothing || cell[CELL_COMMAND] != kNothing)
                return true;
        }
    return false;
}

// An instrument without sample data whose header is in use: a silent one that
// notes may name, so it must stay within the instrument count.
bool IsSilentInstrument(const SongImage* song, int i) {
    const uint8_t* header = song->instruments[i];
    if (GetLe32(header + INS_LENGTH) != 0) return false;
    for (int b = 0; b < kInstrumentSize; ++b)
        if (header[b] != 0) return true;
    return false;
}

int CountInstruments(const SongImage* song) {
    for (int i = kMaxInstruments - 1; i >= 0; --i)
        if (HasSampleData(song, i) || IsSilentInstrument(song, i)) return i + 1;
    return 0;
}

// Trailing empty patterns are dropped, except those the order list still names:
// dropping one of those would leave an order entry pointing at no pattern.
int CountPatterns(SongImage* song, int orderCount) {
    int count = 0;
    for (int p = kMaxPatterns - 1; p >= 0; --p)
        if (PatternUsed(song, p)) {
            count = p + 1;
            break;
        }
    for (int j = 0; j < orderCount; ++j)
        if (song->orders[j] < kOrderMarker && song->orders[j] + 1 > count) count = song->orders[j] + 1;
    return count;
}

int CountOrders(SongImage* song) {
    int count = 0;
    for (int j = kMaxOrders - 1; j >= 0; --j)
        if (song->orders[j] != kOrderEnd) {
            count = j + 1;
            break;
        }
    if (count & 1) ++count;  // the added entry is already 255
    return count;
}

void PackPattern(SongImage* song, int p, OutBuffer* out) {
    const size_t start = out->size;
    out->size += 2;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kChannels; ++c) {
            const uint8_t* cell = PatternCell(song, p, c, r);
            uint8_t what = 0;
            if (cell[CELL_NOTE] != kNothing && cell[CELL_INSTRUMENT] != kNothing) what |= 32;
            if (cell[CELL_VOLUME] != kNothing) what |= 64;
            if (cell[CELL_COMMAND] != kNothing) what |= 128;
            if (what == 0) continue;
            out->data[out->size++] = static_cast<uint8_t>(what | c);
            if (what & 32) Append(out, cell + CELL_NOTE, 2);
            if (what & 64) Append(out, cell + CELL_VOLUME, 1);
            if (what & 128) Append(out, cell + CELL_COMMAND, 2);
        }
        out->data[out->size++] = 0;
    }
    const uint32_t packedLength = static_cast<uint32_t>(out->size - start);
    PutLe16(out->data + start, packedLength);
    PutLe16(song->patterns[p], packedLength);
}

// Lays the whole file out in `out`; false when an object lands beyond what the
// format's pointers can reach.
bool LayOut(SongImage* song, int orderCount, int instrumentCount, int patternCount, OutBuffer* out) {
    Append(out, song->header, kHeaderSize);
    Append(out, song->orders, static_cast<size_t>(orderCount));
    const size_t instrumentTable = out->size;
    const size_t patternTable = instrumentTable + 2 * static_cast<size_t>(instrumentCount);
    out->size = patternTable + 2 * static_cast<size_t>(patternCount);
    if (song->header[HDR_PAN_FLAG] == kPanTablePresent) Append(out, song->channelPans, kPanTableSize);

    size_t headerPlace[kMaxInstruments];
    for (int i = 0; i < instrumentCount; ++i) {
        uint64_t pointer = AlignToParagraph(out);
        if (pointer > kMaxPointer) return false;
        PutLe16(out->data + instrumentTable + 2 * i, static_cast<uint32_t>(pointer));
        headerPlace[i] = out->size;
        out->size += kInstrumentSize;  // filled in once the sample positions are known
    }
    for (int p = 0; p < patternCount; ++p) {
        uint64_t pointer = AlignToParagraph(out);
        if (pointer > kMaxPointer) return false;
        PutLe16(out->data + patternTable + 2 * p, static_cast<uint32_t>(pointer));
        PackPattern(song, p, out);
    }
    for (int i = 0; i < instrumentCount; ++i) {
        if (!HasSampleData(song, i)) continue;  // keeps the position its header holds
        uint64_t position = AlignToParagraph(out);
        if (position > kMaxSamplePosition) return false;
        SetSamplePosition(song->instruments[i], static_cast<uint32_t>(position));
        Append(out, song->sampleData[i], SampleDataSize(song->instruments[i]));
    }
    for (int i = 0; i < instrumentCount; ++i)
        memcpy(out->data + headerPlace[i], song->instruments[i], kInstrumentSize);
    return true;
}

}  // namespace

int SaveS3M(const char* path, SongImage* song, uint64_t sizeLimit) {
    const int orderCount = CountOrders(song);
    const int instrumentCount = CountInstruments(song);
    const int patternCount = CountPatterns(song, orderCount);
    PutLe16(song->header + HDR_ORDER_COUNT, static_cast<uint32_t>(orderCount));
    PutLe16(song->header + HDR_INSTRUMENT_COUNT, static_cast<uint32_t>(instrumentCount));
    PutLe16(song->header + HDR_PATTERN_COUNT, static_cast<uint32_t>(patternCount));

    // Room for everything with its worst-case padding.
    uint64_t capacity = kHeaderSize + kMaxOrders + 2 * kMaxInstruments + 2 * kMaxPatterns + kPanTableSize +
                        static_cast<uint64_t>(instrumentCount) * (kInstrumentSize + 15) +
                        static_cast<uint64_t>(patternCount) * (kMaxPackedPattern + 15);
    for (int i = 0; i < instrumentCount; ++i)
        if (HasSampleData(song, i)) capacity += SampleDataSize(song->instruments[i]) + 15;
    if (capacity > SIZE_MAX) return SAVE_OUT_OF_REACH;

    OutBuffer out = {static_cast<uint8_t*>(calloc(1, static_cast<size_t>(capacity))), 0};
    if (!out.data) return ENOMEM;
    int result = LayOut(song, orderCount, instrumentCount, patternCount, &out) ? 0 : SAVE_OUT_OF_REACH;
    if (result == 0 && sizeLimit > 0 && out.size >= sizeLimit) {
        // A file over the limit is no output at all: an older one goes too.
        platform::OutputFile old;
        if (platform::OpenOutputFile(path, platform::OUTPUT_DELETE_ON_FAILURE, &old) == 0)
            platform::CloseOutputFile(&old, false);
        result = SAVE_OVER_SIZE_LIMIT;
    }
    if (result == 0) result = platform::WriteOutputBytes(path, out.data, out.size, 0);
    free(out.data);
    return result;
}

}  // namespace tessel::songmerge
