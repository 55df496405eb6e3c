// The song image: one S3M song held as a flat block. Headers stay byte for byte as
// in the file; patterns are unpacked into fixed cells so that instruments and
// patterns can be renumbered by plain byte edits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel::songmerge {

constexpr int kHeaderSize = 96;
constexpr int kMaxOrders = 256;
constexpr int kMaxInstruments = 256;
constexpr int kMaxPatterns = 256;
constexpr int kInstrumentSize = 80;
constexpr int kRows = 64;
constexpr int kChannels = 32;
constexpr int kCellSize = 5;
constexpr int kPatternSize = 2 + kRows * kChannels * kCellSize;  // length word + cells
constexpr int kPanTableSize = 32;

// Header offsets.
constexpr int HDR_NAME = 0;
constexpr int HDR_END_OF_TEXT = 28;
constexpr int HDR_TYPE = 29;
constexpr int HDR_ORDER_COUNT = 32;
constexpr int HDR_INSTRUMENT_COUNT = 34;
constexpr int HDR_PATTERN_COUNT = 36;
constexpr int HDR_FLAGS = 38;
constexpr int HDR_TRACKER = 40;
constexpr int HDR_SAMPLE_FORMAT = 42;
constexpr int HDR_SIGNATURE = 44;
constexpr int HDR_GLOBAL_VOLUME = 48;
constexpr int HDR_SPEED = 49;
constexpr int HDR_TEMPO = 50;
constexpr int HDR_MASTER_VOLUME = 51;
constexpr int HDR_CLICK_REMOVAL = 52;
constexpr int HDR_PAN_FLAG = 53;
constexpr int HDR_CHANNELS = 64;

constexpr uint8_t kSongType = 16;
constexpr uint8_t kPanTablePresent = 252;

// Instrument header offsets.
constexpr int INS_TYPE = 0;
constexpr int INS_SAMPLE_POSITION = 13;  // byte 13: bits 16-23; bytes 14-15: bits 0-15
constexpr int INS_LENGTH = 16;
constexpr int INS_LOOP_START = 20;
constexpr int INS_LOOP_END = 24;
constexpr int INS_VOLUME = 28;
constexpr int INS_PACKING = 30;
constexpr int INS_FLAGS = 31;
constexpr int INS_C2_SPEED = 32;

constexpr uint8_t INS_FLAG_STEREO = 0x02;
constexpr uint8_t INS_FLAG_16BIT = 0x04;

// Cell bytes.
constexpr int CELL_NOTE = 0;
constexpr int CELL_INSTRUMENT = 1;
constexpr int CELL_VOLUME = 2;
constexpr int CELL_COMMAND = 3;
constexpr int CELL_INFO = 4;

constexpr uint8_t kNothing = 255;      // an unused cell byte
constexpr uint8_t kOrderEnd = 255;     // unused order entry / end of the list
constexpr uint8_t kOrderMarker = 254;  // order entry that players skip

struct SongImage {
    uint8_t header[kHeaderSize];
    uint8_t orders[kMaxOrders];
    uint8_t instruments[kMaxInstruments][kInstrumentSize];
    uint8_t* sampleData[kMaxInstruments];  // owned, malloc'ed; null when absent
    // Per pattern: the packed length (as last read or written), then the cells,
    // channel by channel: cell (c * 64 + r) is channel c in row r.
    uint8_t patterns[kMaxPatterns][kPatternSize];
    uint8_t channelPans[kPanTableSize];
};

inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t GetLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

inline uint8_t* PatternCell(SongImage* song, int pattern, int channel, int row) {
    return song->patterns[pattern] + 2 + (channel * kRows + row) * kCellSize;
}

// Bytes of sample data an instrument header announces (64-bit, so no length overflows).
uint64_t SampleDataSize(const uint8_t* instrument);

// True when the instrument announces sample data and the image holds it.
bool HasSampleData(const SongImage* song, int instrument);

// Paragraph number (offset / 16) of an instrument's sample data.
uint32_t GetSamplePosition(const uint8_t* instrument);
void SetSamplePosition(uint8_t* instrument, uint32_t paragraph);

// Releases every sample block and puts the image into the new-song state.
void ClearSongImage(SongImage* song);

// A pattern whose stored packed length differs from the bytes its rows take.
struct PatternLengthNote {
    int pattern;
    uint32_t stored;
    uint32_t counted;
};

// What a load found: why it failed, and the packed lengths it did not trust.
struct LoadReport {
    char reason[160];
    int wrongLengthCount;
    PatternLengthNote wrongLengths[kMaxPatterns];
};

// Reads an S3M file into the image (cleared first). Patterns are read to their
// 64 row ends whatever packed length they store; the image keeps the true one.
// False on any failure, with the reason in `report` (may be null); the image
// may then be partly filled, and its blocks are still owned by it.
bool LoadS3M(const char* path, SongImage* song, LoadReport* report = nullptr);

// Writes the image as an S3M file. Recomputes the order, instrument and pattern
// counts in the header and the sample positions in the instrument headers.
// 0 on success, an error number for strerror, or one of the results below.
// With `sizeLimit` above 0, a file of that many bytes or more is not written
// and an older file under the name is deleted.
constexpr int SAVE_OVER_SIZE_LIMIT = -1;
constexpr int SAVE_OUT_OF_REACH = -2;  // objects beyond what the format's pointers reach
int SaveS3M(const char* path, SongImage* song, uint64_t sizeLimit = 0);

}  // namespace tessel::songmerge
