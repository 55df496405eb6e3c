// Offsets inside a bank block, for the library's own use: no logging, no checks.
#pragma once

#include "sounded/sounded.h"

#include <cstdint>

namespace tessel {

// Field offsets inside the two headers.
enum : int {
    CS_SIGNATURE = 0, CS_HDRSIZE = 4, CS_NSOUNDS = 8, CS_MODE = 12, CS_RANDOM = 16,
    CS_INTERVAL_MIN = 20, CS_INTERVAL_MAX = 24, CS_RESERVED = 28,
};
enum : int {
    SS_HDRSIZE = 0, SS_NAME = 4, SS_DATASIZE = 132, SS_RESERVED1 = 136, SS_PITCH = 140,
    SS_TREMOLO_DEPTH = 144, SS_TREMOLO_SPEED = 148, SS_VIBRATO_DEPTH = 152,
    SS_VIBRATO_SPEED = 156, SS_RESERVED2 = 160,
};
static_assert(CS_RESERVED + 32 == CSOUND_HEADER_SIZE);
static_assert(SS_NAME + SSOUND_NAME_SIZE == SS_DATASIZE);
static_assert(SS_RESERVED2 + 32 == SSOUND_HEADER_SIZE);

int32_t BankSoundCount(const unsigned char* bank);
int32_t BankDataSize(const unsigned char* bank, int index);
// Offset of sound `index`'s data: the headers, then the data of earlier sounds.
int64_t BankDataOffset(const unsigned char* bank, int index);
int64_t BankSize(const unsigned char* bank);

}  // namespace tessel
