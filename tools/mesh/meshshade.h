// meshshade: appends one zero Gouraud shade byte per vertex to "DataP001.3d".
#pragma once

#include <cstdint>

namespace tessel::mesh {

constexpr uint32_t SHADE_BUFFER_OFFSET = 4 * 65536;
constexpr uint32_t SHADE_CLEARED = 65536;

// The exit code: 0 when the file was extended.
int ShadeMesh(uint8_t* block, uint32_t size);

}  // namespace tessel::mesh
