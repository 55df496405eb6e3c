/*
 * Turns the pipeline's mesh values into little-endian bytes and back, field by field, so the
 * result depends neither on the host's byte order nor on struct padding. No function is told how
 * long its buffer is; the caller must provide the full header, record or field.
 */
#include "mesh_file.h"

#include <algorithm>
#include <cstring>

namespace tessel::mesh {

uint16_t GetU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(GetU16(p)) | (static_cast<uint32_t>(GetU16(p + 2)) << 16);
}

void PutU16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* p, uint32_t value)
{
    PutU16(p, static_cast<uint16_t>(value));
    PutU16(p + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t PackVertex(int x8, int y8, int z4)
{
    // Clamping comes before the mask because the mask alone would wrap: 1030 eighths would read
    // back as -1018. A value in range keeps its low 11 bits, so -8 is stored as 0x7F8.
    uint32_t x = static_cast<uint32_t>(std::clamp(x8, -PACK_XY_LIMIT, PACK_XY_LIMIT)) & 0x7FF;
    uint32_t y = static_cast<uint32_t>(std::clamp(y8, -PACK_XY_LIMIT, PACK_XY_LIMIT)) & 0x7FF;
    uint32_t z = static_cast<uint32_t>(std::clamp(z4, -PACK_Z_LIMIT, PACK_Z_LIMIT)) & 0x3FF;
    return x | (y << 11) | (z << 22);
}

namespace {

int SignExtend(uint32_t field, int bits)
{
    // Flips the sign bit, then subtracts its weight: 0x7F8 in 11 bits becomes 0x3F8, and 1016 -
    // 1024 gives -8.
    int sign = 1 << (bits - 1);
    return static_cast<int>(field ^ static_cast<uint32_t>(sign)) - sign;
}

}  // namespace

VertexFields UnpackVertex(uint32_t packed)
{
    return {SignExtend(packed & 0x7FF, 11), SignExtend((packed >> 11) & 0x7FF, 11),
            SignExtend(packed >> 22, 10)};
}

void WritePolygonHeader(uint8_t* out, uint16_t triangleCount, uint16_t vertexCount)
{
    // Values fixed by the game's renderer.
    std::memset(out, 0, POLY_HEADER_SIZE);
    PutU16(out + 0, triangleCount);
    PutU16(out + 2, vertexCount);
    PutU16(out + 4, 0);
    PutU16(out + 6, 1);
    PutU32(out + 8, 0x10000);
    PutU32(out + 12, 0);
    PutU32(out + 16, 0);
    PutU32(out + 20, 0x1000000);
    PutU32(out + 24, 0x7F800000);
    PutU32(out + 28, 0x3F800000);
    PutU32(out + 32, 0x10000);
}

void WriteTriangleRecord(uint8_t* out, const TriangleRecord& record)
{
    for (int k = 0; k < 3; ++k)
        PutU16(out + 2 * k, record.corner[k]);
    out[6] = record.flag;
    out[7] = record.colour;
    std::memcpy(out + 8, record.texture, sizeof record.texture);
    // TriangleRecord has no field for the last two bytes; zeroing them keeps old buffer contents
    // out of the file.
    out[14] = 0;
    out[15] = 0;
}

TriangleRecord ReadTriangleRecord(const uint8_t* in)
{
    TriangleRecord record;
    for (int k = 0; k < 3; ++k)
        record.corner[k] = GetU16(in + 2 * k);
    record.flag = in[6];
    record.colour = in[7];
    std::memcpy(record.texture, in + 8, sizeof record.texture);
    return record;
}

}  // namespace tessel::mesh
