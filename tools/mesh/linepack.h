// linepack: prepares its work memory and ends; it reads and writes no file.
#pragma once

#include <cstdint>

namespace tessel::mesh {

constexpr uint32_t LINEPACK_CLEARED = 6000000;

int ClearLineWork(uint8_t* block, uint32_t size);

}  // namespace tessel::mesh
