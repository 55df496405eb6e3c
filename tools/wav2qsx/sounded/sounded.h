// The QSX sound-effect bank library.
//
// A bank is one heap block whose bytes are exactly the file: a 60-byte CSound
// header, nSounds SSound headers of 192 bytes, then each sound's data (a whole
// WAV file) in sound order. All integers are 32-bit little-endian. A bank is
// passed around as the address of its block.
//
// Every operation reports what it does and why it fails through the log sink;
// with no sink installed (the default) the lines are dropped.
#pragma once

#include <cstdint>

namespace tessel {

constexpr int CSOUND_HEADER_SIZE = 60;
constexpr int SSOUND_HEADER_SIZE = 192;
constexpr int SSOUND_NAME_SIZE = 128;

// The bank header as a plain record; the block holds it field by field.
struct CSound {
    char signature[4];          // "CSNX"
    int32_t hdrSize;            // 60
    int32_t nSounds;
    int32_t mode;               // 0 = one-shot
    int32_t bRandomSequence;
    int32_t intervalMin;
    int32_t intervalMax;
};

// One sound header; the reserved fields are always written as zero.
struct SSound {
    int32_t hdrSize;            // 192
    char name[SSOUND_NAME_SIZE];
    int32_t dataSize;
    int32_t randomPitchAmount;
    int32_t tremoloDepth;
    int32_t tremoloSpeed;
    int32_t vibratoDepth;
    int32_t vibratoSpeed;
};

void ReadCSound(const unsigned char* at, CSound* header);
void WriteCSound(const CSound& header, unsigned char* at);
// The name read back is always NUL-terminated, whatever the block holds.
void ReadSSound(const unsigned char* at, SSound* sound);
void WriteSSound(const SSound& sound, unsigned char* at);

using CSoundLogSink = void (*)(const char* line);
// Installs the sink (null drops the lines); returns the previous one.
CSoundLogSink CSoundSetLogSink(CSoundLogSink sink);

unsigned char* CSoundCreate();
bool CSoundValid(const unsigned char* block);
long CSoundSize(const unsigned char* bank);
// Both refuse an index below 0 or at or beyond nSounds.
unsigned char* SSoundOf(unsigned char* bank, int index);
unsigned char* SDataOf(unsigned char* bank, int index);

constexpr int CSOUND_ADD_NOTES = 3;

// What adding a WAV file found, for a caller that tells its user.
struct CSoundAddReport {
    bool bankKept;          // the new block could not be made: the caller still owns the bank
    char reason[192];       // why the file was not added; empty when it was
    int noteCount;
    char notes[CSOUND_ADD_NOTES][192];  // lengths of the file that were not taken as they stand
};

// Inserts the WAV file at `index` (clipped to an append when out of range) and
// returns the new bank, releasing the old one. On null the old bank is gone,
// except when the new block could not be made: then the caller still owns it,
// and the report (when given) says so. A file whose RIFF or data length is a
// placeholder or too large is read to its end, a data chunk cut short gives
// the whole frames it holds, and the bank keeps the file with those lengths
// set to what is there; the report's notes say so.
unsigned char* CSoundAddWave(unsigned char* bank, const char* wavPath, int index,
                             CSoundAddReport* report = nullptr);

// 1 on success, 0 on failure, with the error number in `error` when given. A
// failed write keeps the file that was there.
int CSoundSave(const unsigned char* bank, const char* fileName, int* error = nullptr);
void CSoundDiscard(unsigned char* bank);
void log_csound(const unsigned char* bank);

// For banks from outside: the bank's size from its content when it is a bank
// whose headers and data all lie within the `available` bytes at `block`,
// otherwise 0. Reads nothing beyond `available`.
long CSoundCheck(const unsigned char* block, long available);

}  // namespace tessel
