// The mesh files of the pipeline, written and read field by field, little-endian.
//
// Polygon file: a 48-byte header (triangle count T at 0, vertex count V at 2, then
// fixed values the game's renderer expects) and T records of 16 bytes. Vertex file:
// V packed vertices of 32 bits (x and y in eighths, z in quarters). Raw file: T records
// of three corners, each x, y, z as (integer part, tenth) pairs of 16-bit values.
#pragma once

#include <cstdint>

namespace tessel::mesh {

constexpr uint32_t POLY_HEADER_SIZE = 48;
constexpr uint32_t POLY_RECORD_SIZE = 16;
constexpr uint32_t PACKED_VERTEX_SIZE = 4;
constexpr uint32_t RAW_CORNER_SIZE = 12;
constexpr uint32_t RAW_RECORD_SIZE = 3 * RAW_CORNER_SIZE;

// Limits of the packed fields, in their units (eighths for x and y, quarters for z).
constexpr int PACK_XY_LIMIT = 1020;
constexpr int PACK_Z_LIMIT = 510;

uint16_t GetU16(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);
void PutU16(uint8_t* p, uint16_t value);
void PutU32(uint8_t* p, uint32_t value);

// Clamps x and y to +-1020 eighths and z to +-510 quarters and packs them.
uint32_t PackVertex(int x8, int y8, int z4);

// The fields of a packed vertex, sign-extended, in eighths and quarters.
struct VertexFields {
    int x8;
    int y8;
    int z4;
};
VertexFields UnpackVertex(uint32_t packed);

void WritePolygonHeader(uint8_t* out, uint16_t triangleCount, uint16_t vertexCount);

struct TriangleRecord {
    uint16_t corner[3];
    uint8_t flag;
    uint8_t colour;
    uint8_t texture[6];  // (u, v) of each corner, in 1/255 units
};

void WriteTriangleRecord(uint8_t* out, const TriangleRecord& record);
TriangleRecord ReadTriangleRecord(const uint8_t* in);

}  // namespace tessel::mesh
