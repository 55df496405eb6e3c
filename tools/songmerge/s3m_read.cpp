// Reading an S3M file into a song image. Every count and offset taken from the file
// is checked against the image's tables or the file's size before it is used.
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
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

// False with the reason filled in; the reason names the object it is about.
[[gnu::format(printf, 2, 3)]] bool Refuse(LoadReport* report, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(report->reason, sizeof report->reason, format, args);
    va_end(args);
    return false;
}

bool ReadPointers(FILE* file, uint16_t* pointers, int count) {
    uint8_t raw[2 * kMaxPatterns];
    if (!ReadExact(file, raw, 2 * static_cast<size_t>(count))) return false;
    for (int i = 0; i < count; ++i) pointers[i] = GetLe16(raw + 2 * i);
    return true;
}

bool ReadInstrument(FILE* file, uint64_t fileSize, uint16_t pointer, SongImage* song, int index,
                    LoadReport* report) {
    uint8_t* header = song->instruments[index];
    if (!SeekTo(file, pointer * 16ull) || !ReadExact(file, header, kInstrumentSize))
        return Refuse(report, "Instrument %d lies past the end of the file", index + 1);
    if (GetLe32(header + INS_LENGTH) == 0) return true;

    uint64_t start = GetSamplePosition(header) * 16ull;
    uint64_t size = SampleDataSize(header);
    // A length that runs past the end of the file can only end in a short read;
    // refusing it here also keeps a damaged length from asking for gigabytes.
    if (start > fileSize || size > fileSize - start || !SeekTo(file, start))
        return Refuse(report, "Sample data of instrument %d runs past the end of the file", index + 1);
    auto* block = static_cast<uint8_t*>(malloc(size));
    if (!block) return Refuse(report, "Out of memory for the sample data of instrument %d", index + 1);
    if (!ReadExact(file, block, size)) {
        free(block);
        return Refuse(report, "Sample data of instrument %d cannot be read", index + 1);
    }
    song->sampleData[index] = block;
    return true;
}

// Unpacks one pattern by walking its 64 rows to their ends. The stored packed
// length is only compared: trackers differ in what they count (some leave out
// the length word itself), and the rows alone say where the pattern ends.
bool ReadPattern(FILE* file, uint16_t pointer, SongImage* song, int index, LoadReport* report) {
    uint8_t* lengthWord = song->patterns[index];
    if (!SeekTo(file, pointer * 16ull) || !ReadExact(file, lengthWord, 2))
        return Refuse(report, "Pattern %d lies past the end of the file", index);
    const uint32_t stored = GetLe16(lengthWord);

    uint32_t counted = 2;
    for (int row = 0; row < kRows;) {
        int what = fgetc(file);
        if (what == EOF) return Refuse(report, "Pattern %d runs past the end of the file", index);
        ++counted;
        if (what == 0) {
            ++row;
            continue;
        }
        uint8_t* cell = PatternCell(song, index, what & 31, row);
        bool complete = true;
        if (what & 32) complete = ReadExact(file, cell + CELL_NOTE, 2);
        if ((what & 64) && complete) complete = ReadExact(file, cell + CELL_VOLUME, 1);
        if ((what & 128) && complete) complete = ReadExact(file, cell + CELL_COMMAND, 2);
        if (!complete) return Refuse(report, "Pattern %d runs past the end of the file", index);
        counted += ((what & 32) ? 2 : 0) + ((what & 64) ? 1 : 0) + ((what & 128) ? 2 : 0);
        // 64 rows of 32 full entries are the most a pattern can take.
        if (counted > 0xFFFF) return Refuse(report, "Pattern %d is longer than any S3M pattern can be", index);
    }
    PutLe16(lengthWord, counted);
    if (stored != counted) {
        PatternLengthNote& note = report->wrongLengths[report->wrongLengthCount++];
        note = {index, stored, counted};
    }
    return true;
}

bool ReadSong(FILE* file, uint64_t fileSize, SongImage* song, LoadReport* report) {
    uint8_t* header = song->header;
    if (!ReadExact(file, header, kHeaderSize)) return Refuse(report, "Shorter than an S3M header");
    if (memcmp(header + HDR_SIGNATURE, "SCRM", 4) != 0) return Refuse(report, "Not an S3M song (no SCRM signature)");
    if (header[HDR_TYPE] != kSongType)
        return Refuse(report, "Not an S3M song (file type %d, not 16)", header[HDR_TYPE]);

    const int orderCount = GetLe16(header + HDR_ORDER_COUNT);
    const int instrumentCount = GetLe16(header + HDR_INSTRUMENT_COUNT);
    const int patternCount = GetLe16(header + HDR_PATTERN_COUNT);
    if (orderCount > kMaxOrders) return Refuse(report, "Order count %d is more than 256", orderCount);
    if (instrumentCount > kMaxInstruments)
        return Refuse(report, "Instrument count %d is more than 256", instrumentCount);
    if (patternCount > kMaxPatterns) return Refuse(report, "Pattern count %d is more than 256", patternCount);

    uint16_t instrumentPointers[kMaxInstruments];
    uint16_t patternPointers[kMaxPatterns];
    if (!ReadExact(file, song->orders, static_cast<size_t>(orderCount)) ||
        !ReadPointers(file, instrumentPointers, instrumentCount) ||
        !ReadPointers(file, patternPointers, patternCount))
        return Refuse(report, "The order list or the pointer tables run past the end of the file");
    if (header[HDR_PAN_FLAG] == kPanTablePresent && !ReadExact(file, song->channelPans, kPanTableSize))
        return Refuse(report, "The pan table runs past the end of the file");

    for (int i = 0; i < instrumentCount; ++i)
        if (!ReadInstrument(file, fileSize, instrumentPointers[i], song, i, report)) return false;
    for (int p = 0; p < patternCount; ++p)
        if (patternPointers[p] != 0 && !ReadPattern(file, patternPointers[p], song, p, report)) return false;
    return true;
}

}  // namespace

bool LoadS3M(const char* path, SongImage* song, LoadReport* report) {
    LoadReport ignored;
    if (!report) report = &ignored;
    *report = LoadReport{};
    ClearSongImage(song);
    FILE* file = fopen(path, "rb");
    if (!file) return Refuse(report, "%s", strerror(errno));
    // Only a regular file has a size and places to seek to; a directory opens
    // for reading here and would only fail later, without a reason.
    struct stat info {};
    bool ok = fstat(fileno(file), &info) == 0;
    if (!ok)
        Refuse(report, "%s", strerror(errno));
    else if (S_ISDIR(info.st_mode))
        ok = Refuse(report, "Is a directory");
    else if (!S_ISREG(info.st_mode))
        ok = Refuse(report, "Not a regular file");
    else
        ok = ReadSong(file, static_cast<uint64_t>(info.st_size), song, report);
    fclose(file);
    return ok;
}

}  // namespace tessel::songmerge
