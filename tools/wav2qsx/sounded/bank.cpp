/*
 * Creates, measures, checks and releases sound banks. A bank is one malloc'ed block: a bank
 * header, a table of sound headers, then the sounds' data back to back in the same order. No data
 * offsets are stored, so positions are found by adding up sizes. The Bank functions do this
 * arithmetic without checks, and functions such as CSoundSize put a signature test and log lines
 * in front of it. CSoundCheck compares the sizes with the bytes at hand, which the signature test
 * does not.
 */
#include "sounded/bank.h"

#include "sounded/byte_order.h"
#include "sounded/log.h"
#include "sounded/sounded.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessel {
namespace {

// The entry line, then the bank check every operation starts with.
bool EnterWithBank(const char* operation, const unsigned char* bank)
{
    SoundedLog("sounded:  Entering %s\n", operation);
    if (CSoundValid(bank))
        return true;
    SoundedLog("Bad CSound arg!\n");
    return false;
}

unsigned char* SoundAddress(const char* operation, unsigned char* bank, int index, bool data)
{
    if (!EnterWithBank(operation, bank))
        return nullptr;
    // The count itself is refused here, though BankDataOffset accepts it as the end of the data.
    if (index < 0 || index >= BankSoundCount(bank)) {
        SoundedLog("Bad index arg!\n");
        return nullptr;
    }
    int64_t offset = data ? BankDataOffset(bank, index)
                          : CSOUND_HEADER_SIZE + int64_t{SSOUND_HEADER_SIZE} * index;
    return bank + offset;
}

}  // namespace

int32_t BankSoundCount(const unsigned char* bank)
{
    return LoadLe32(bank + CS_NSOUNDS);
}

int32_t BankDataSize(const unsigned char* bank, int index)
{
    return LoadLe32(bank + CSOUND_HEADER_SIZE + int64_t{SSOUND_HEADER_SIZE} * index +
                    SS_DATASIZE);
}

// With two sounds the data starts at 60 + 2 * 192 = 444; if sound 0 holds 100 bytes, sound 1
// starts at 544.
int64_t BankDataOffset(const unsigned char* bank, int index)
{
    int64_t offset = CSOUND_HEADER_SIZE + int64_t{SSOUND_HEADER_SIZE} * BankSoundCount(bank);
    for (int i = 0; i < index; ++i)
        offset += BankDataSize(bank, i);
    return offset;
}

int64_t BankSize(const unsigned char* bank)
{
    // Passing the count as the index adds up all the sounds, which gives the end of the last one.
    return BankDataOffset(bank, BankSoundCount(bank));
}

// Looks at nothing but the four signature bytes, so a true result says nothing about counts or
// sizes.
bool CSoundValid(const unsigned char* block)
{
    SoundedLog("sounded:  Entering CSoundValid\n");
    return block && std::memcmp(block, "CSNX", 4) == 0;
}

unsigned char* CSoundCreate()
{
    SoundedLog("sounded:  Entering CSoundCreate\n");
    auto* bank = static_cast<unsigned char*>(std::malloc(CSOUND_HEADER_SIZE));
    if (!bank) {
        SoundedLog("Out of memory!\n");
        return nullptr;
    }
    // The zeroed fields make this a bank of no sounds, whose size is just its header.
    CSound header{};
    std::memcpy(header.signature, "CSNX", 4);
    header.hdrSize = CSOUND_HEADER_SIZE;
    WriteCSound(header, bank);
    return bank;
}

long CSoundSize(const unsigned char* bank)
{
    if (!EnterWithBank("CSoundSize", bank))
        return 0;
    return static_cast<long>(BankSize(bank));
}

unsigned char* SSoundOf(unsigned char* bank, int index)
{
    return SoundAddress("SSoundOf", bank, index, false);
}

unsigned char* SDataOf(unsigned char* bank, int index)
{
    return SoundAddress("SDataOf", bank, index, true);
}

// A null block or one without the signature is logged and left alone, not freed.
void CSoundDiscard(unsigned char* bank)
{
    if (EnterWithBank("CSoundDiscard", bank))
        std::free(bank);
}

void log_csound(const unsigned char* bank)
{
    if (!EnterWithBank("log_csound", bank))
        return;
    CSound header;
    ReadCSound(bank, &header);
    SoundedLog("Signature:        %c%c%c%c\n", header.signature[0], header.signature[1],
               header.signature[2], header.signature[3]);
    SoundedLog("HdrSize:          %d\n", header.hdrSize);
    SoundedLog("nSounds:          %d\n", header.nSounds);
    SoundedLog("Mode:             %d\n", header.mode);
    SoundedLog("bRandomSequence:  %s\n", header.bRandomSequence ? "yes" : "no");
    SoundedLog("IntervalMin:      %ld\n", static_cast<long>(header.intervalMin));
    SoundedLog("IntervalMax:      %ld\n", static_cast<long>(header.intervalMax));
    for (int i = 0; i < header.nSounds; ++i) {
        SSound sound;
        ReadSSound(bank + CSOUND_HEADER_SIZE + int64_t{SSOUND_HEADER_SIZE} * i, &sound);
        SoundedLog("Sample %d:\n", i);
        SoundedLog("  HdrSize:            %d\n", sound.hdrSize);
        SoundedLog("  Name:               \"%s\"\n", sound.name);
        SoundedLog("  DataSize:           %ld\n", static_cast<long>(sound.dataSize));
        SoundedLog("  RandomPitchAmount   %ld\n", static_cast<long>(sound.randomPitchAmount));
        SoundedLog("  TremoloDepth:       %ld\n", static_cast<long>(sound.tremoloDepth));
        SoundedLog("  TremoloSpeed:       %ld\n", static_cast<long>(sound.tremoloSpeed));
        SoundedLog("  VibratoDepth:       %ld\n", static_cast<long>(sound.vibratoDepth));
        SoundedLog("  VibratoSpeed:       %ld\n", static_cast<long>(sound.vibratoSpeed));
    }
}

// Returns the bank's size, which may be less than the bytes available, or 0 when the block does
// not hold a whole bank. One 100-byte sound gives 60 + 192 + 100 = 352; with 351 bytes available
// the result is 0.
long CSoundCheck(const unsigned char* block, long available)
{
    if (!block || available < CSOUND_HEADER_SIZE || std::memcmp(block, "CSNX", 4) != 0)
        return 0;
    int32_t count = BankSoundCount(block);
    if (count < 0)
        return 0;
    int64_t size = CSOUND_HEADER_SIZE + int64_t{SSOUND_HEADER_SIZE} * count;
    // The header table must fit before the loop reads size fields from it.
    if (size > available)
        return 0;
    for (int i = 0; i < count; ++i) {
        int32_t dataSize = BankDataSize(block, i);
        if (dataSize < 0)
            return 0;
        size += dataSize;
        if (size > available)
            return 0;
    }
    return static_cast<long>(size);
}

}  // namespace tessel
