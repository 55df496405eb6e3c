// Little-endian 32- and 16-bit fields of the bank and WAV layouts.
#pragma once

#include <cstdint>

namespace tessel {

// The bytes are widened to unsigned before shifting, since a top byte of 0x80 or more shifted by
// 24 would not fit a signed int. FF FF FF FF gives -1.
inline int32_t LoadLe32(const unsigned char* at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

inline uint32_t LoadLeU32(const unsigned char* at)
{
    return static_cast<uint32_t>(LoadLe32(at));
}

// The result lies between 0 and 65,535 and is never negative.
inline int LoadLe16(const unsigned char* at)
{
    return at[0] | at[1] << 8;
}

inline void StoreLe32(unsigned char* at, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
    at[2] = static_cast<unsigned char>(v >> 16);
    at[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace tessel
