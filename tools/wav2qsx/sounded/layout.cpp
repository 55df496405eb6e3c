/*
 * Converts the bank's two kinds of header between their little-endian bytes and plain structs, one
 * field at a time at fixed offsets, so struct padding and host byte order never reach the file.
 * Nothing here checks a length or signature: the caller must pass an address with a whole header's
 * bytes behind it. Reserved bytes are not read into the structs, so reading a header and writing
 * it back zeroes them.
 */
#include "sounded/bank.h"
#include "sounded/byte_order.h"
#include "sounded/sounded.h"

#include <cstring>

namespace tessel {

void ReadCSound(const unsigned char* at, CSound* header)
{
    // Four raw characters without a terminator: compare them by length, not as a C string.
    std::memcpy(header->signature, at + CS_SIGNATURE, 4);
    header->hdrSize = LoadLe32(at + CS_HDRSIZE);
    header->nSounds = LoadLe32(at + CS_NSOUNDS);
    header->mode = LoadLe32(at + CS_MODE);
    header->bRandomSequence = LoadLe32(at + CS_RANDOM);
    header->intervalMin = LoadLe32(at + CS_INTERVAL_MIN);
    header->intervalMax = LoadLe32(at + CS_INTERVAL_MAX);
}

void WriteCSound(const CSound& header, unsigned char* at)
{
    // The fields below fill only 28 of the 60 bytes; the rest would otherwise keep old memory
    // contents.
    std::memset(at, 0, CSOUND_HEADER_SIZE);
    std::memcpy(at + CS_SIGNATURE, header.signature, 4);
    StoreLe32(at + CS_HDRSIZE, header.hdrSize);
    StoreLe32(at + CS_NSOUNDS, header.nSounds);
    StoreLe32(at + CS_MODE, header.mode);
    StoreLe32(at + CS_RANDOM, header.bRandomSequence);
    StoreLe32(at + CS_INTERVAL_MIN, header.intervalMin);
    StoreLe32(at + CS_INTERVAL_MAX, header.intervalMax);
}

void ReadSSound(const unsigned char* at, SSound* sound)
{
    sound->hdrSize = LoadLe32(at + SS_HDRSIZE);
    std::memcpy(sound->name, at + SS_NAME, SSOUND_NAME_SIZE);
    sound->name[SSOUND_NAME_SIZE - 1] = '\0';
    sound->dataSize = LoadLe32(at + SS_DATASIZE);
    sound->randomPitchAmount = LoadLe32(at + SS_PITCH);
    sound->tremoloDepth = LoadLe32(at + SS_TREMOLO_DEPTH);
    sound->tremoloSpeed = LoadLe32(at + SS_TREMOLO_SPEED);
    sound->vibratoDepth = LoadLe32(at + SS_VIBRATO_DEPTH);
    sound->vibratoSpeed = LoadLe32(at + SS_VIBRATO_SPEED);
}

void WriteSSound(const SSound& sound, unsigned char* at)
{
    // Fields cover 4 + 128 + 24 = 156 bytes, which leaves 36 reserved ones to zero.
    std::memset(at, 0, SSOUND_HEADER_SIZE);
    StoreLe32(at + SS_HDRSIZE, sound.hdrSize);
    std::memcpy(at + SS_NAME, sound.name, SSOUND_NAME_SIZE);
    at[SS_NAME + SSOUND_NAME_SIZE - 1] = '\0';
    StoreLe32(at + SS_DATASIZE, sound.dataSize);
    StoreLe32(at + SS_PITCH, sound.randomPitchAmount);
    StoreLe32(at + SS_TREMOLO_DEPTH, sound.tremoloDepth);
    StoreLe32(at + SS_TREMOLO_SPEED, sound.tremoloSpeed);
    StoreLe32(at + SS_VIBRATO_DEPTH, sound.vibratoDepth);
    StoreLe32(at + SS_VIBRATO_SPEED, sound.vibratoSpeed);
}

}  // namespace tessel
