/*
 * Assembles a MOD image in one zero-filled buffer, writing only the fields that must differ from
 * zero. The header comes first, then the patterns with a note at the top of each, then the
 * caller's effects over those cells, and last the sample data. WriteBytes puts such an image on
 * disk.
 */
#include "mod_builder.h"

#include <cstring>
#include <fstream>

namespace {

constexpr size_t HEADER_BYTES = 20 + 31 * 30 + 2 + 128 + 4;
constexpr size_t PATTERN_BYTES = 64 * 4 * 4;
constexpr uint16_t MIDDLE_C_PERIOD = 428;

}  // namespace

std::vector<uint8_t> BuildMod(const std::string& title, const std::vector<uint8_t>& orders, int patterns,
                              const std::vector<ModCell>& cells)
{
    std::vector<uint8_t> mod(HEADER_BYTES + PATTERN_BYTES * patterns, 0);
    std::memcpy(mod.data(), title.data(), std::min<size_t>(title.size(), 20));
    uint8_t* sample = &mod[20];
    // MOD lengths are big-endian counts of 16-bit words, so 16 here means the 32 bytes appended at
    // the end.
    sample[23] = 16;  // 16 words
    sample[25] = 64;  // full volume
    sample[29] = 16;  // the loop covers all of it
    mod[950] = static_cast<uint8_t>(orders.size());
    mod[951] = 127;
    std::memcpy(&mod[952], orders.data(), std::min<size_t>(orders.size(), 128));
    std::memcpy(&mod[1080], "M.K.", 4);
    auto cell = [&](int pattern, int row, int channel) {
        // Pattern 1, row 15, channel 1 lies at 1084 + 1024 + 61 * 4 = 2352. Rows must stay below
        // 64 and channels below 4 to remain within their pattern.
        return &mod[HEADER_BYTES + pattern * PATTERN_BYTES + (row * 4 + channel) * 4];
    };
    for (int p = 0; p < patterns; ++p) {
        uint8_t* note = cell(p, 0, 0);
        note[0] = MIDDLE_C_PERIOD >> 8;
        note[1] = MIDDLE_C_PERIOD & 0xFF;
        note[2] = 0x10;  // sample 1
    }
    for (const ModCell& c : cells) {
        uint8_t* at = cell(c.pattern, c.row, c.channel);
        // The upper four bits hold part of the sample number, so an effect put on the starting
        // note turns 0x10 into 0x1B, say, and the note still sounds.
        at[2] = static_cast<uint8_t>((at[2] & 0xF0) | (c.effect & 0x0F));
        at[3] = c.parameter;
    }
    // One cycle of the square wave as signed bytes, 16 of +96 and 16 of -96. Appending may move
    // the buffer, so no pointer into it is used after this.
    for (int i = 0; i < 32; ++i)
        mod.push_back(i < 16 ? 0x60 : 0xA0);
    return mod;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}
