// Reading an S3M file into a song image. Every count and offset taken from the file
// is checked against the image's tables or the file's size before it is used.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "song_image.h"

namespace tessel::songmerge {

namespace {

bool ReadExact(FILE* file, void* to, size_t count) { return fread(to, 1, count, file) == count; }

bool SeekTo(FILE* file, uint64_t offset) {
    return offset <= static_cast<uint64_t>(INT64_MAX) && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool FileSize(FILE* file, uint64_t* size) {
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    off_t end = ftello(file);
    if (end < 0) return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

bool ReadPointers(FILE* file, uint16_t* pointers, int count) {
    uint8_t raw[2 * kMaxPatterns];
    if (!ReadExact(file, raw, 2 * static_cast<size_t>(count))) return false;
    for (int i = 0; i < count; ++i) pointers[i] = GetLe16(raw + 2 * i);
    return true;
}

bool ReadInstrument(FILE* file, uint64_t fileSize, uint16_t pointer, SongImage* song, int index) {
    uint8_t* header = song->instruments[index];
    if (!SeekTo(file, pointer * 16ull) || !ReadExact(file, header, kInstrumentSize)) return false;
    if (GetLe32(header + INS_LENGTH) == 0) return true;

    uint64_t start = GetSamplePosition(header) * 16ull;
    uint64_t size = SampleDataSize(header);
    // A length that runs past the end of the file can only end in a short read;
    // refusing it here also keeps a damaged length from asking for gigabytes.
    if (start > fileSize || size > fileSize - start || !SeekTo(file, start)) return false;
    auto* block = static_cast<uint8_t*>(malloc(size));
    if (!block) return false;
    if (!ReadExact(file, block, size)) {
        free(block);
        return false;
    }
    song->sampleData[index] = block;
    return true;
}

// Unpacks one pattern; the walk over its 64 rows must end exactly on the packed
// length the pattern declares.
bool ReadPattern(FILE* file, uint16_t pointer, SongImage* song, int index) {
    uint8_t* lengthWord = song->patterns[index];
    if (!SeekTo(file, pointer * 16ull) || !ReadExact(file, lengthWord, 2)) return false;
    const uint32_t packedLength = GetLe16(lengthWord);

    uint32_t counted = 2;
    for (int row = 0; row < kRows;) {
        int what = fgetc(file);
        if (what == EOF) return false;
        ++counted;
        if (what == 0) {
            ++row;
            continue;
        }
        uint8_t* cell = PatternCell(song, index, what & 31, row);
        if (what & 32) {
            if (!ReadExact(file, cell + CELL_NOTE, 2)) return false;
            counted += 2;
        }
        if (what & 64) {
            if (!ReadExact(file, cell + CELL_VOLUME, 1)) return false;
            counted += 1;
        }
        if (what & 128) {
            if (!ReadExact(file, cell + CELL_COMMAND, 2)) return false;
            counted += 2;
        }
        if (counted > packedLength) return false;  // can no longer end on the length
    }
    return counted == packedLength;
}

bool ReadSong(FILE* file, SongImage* song) {
    uint64_t fileSize = 0;
    if (!FileSize(file, &fileSize) || !SeekTo(file, 0)) return false;

    uint8_t* header = song->header;
    if (!ReadExact(file, header, kHeaderSize)) return false;
    if (header[HDR_TYPE] != kSongType || memcmp(header + HDR_SIGNATURE, "SCRM", 4) != 0) return false;

    const int orderCount = GetLe16(header + HDR_ORDER_COUNT);
    const int instrumentCount = GetLe16(header + HDR_INSTRUMENT_COUNT);
    const int patternCount = GetLe16(header + HDR_PATTERN_COUNT);
    if (orderCount > kMaxOrders || instrumentCount > kMaxInstruments || patternCount > kMaxPatterns) return false;

    uint16_t instrumentPointers[kMaxInstruments];
    uint16_t patternPointers[kMaxPatterns];
    if (!ReadExact(file, song->orders, static_cast<size_t>(orderCount)) ||
        !ReadPointers(file, instrumentPointers, instrumentCount) ||
        !ReadPointers(file, patternPointers, patternCount))
        return false;
    if (header[HDR_PAN_FLAG] == kPanTablePresent && !ReadExact(file, song->channelPans, kPanTableSize)) return false;

    for (int i = 0; i < instrumentCount; ++i)
        if (!ReadInstrument(file, fileSize, instrumentPointers[i], song, i)) return false;
    for (int p = 0; p < patternCount; ++p)
        if (patternPointers[p] != 0 && !ReadPattern(file, patternPointers[p], song, p)) return false;
    return true;
}

}  // namespace

bool LoadS3M(const char* path, SongImage* song) {
    ClearSongImage(song);
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    bool ok = ReadSong(file, song);
    fclose(file);
    return ok;
}

}  // namespace tessel::songmerge
