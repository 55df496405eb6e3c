// dxf2mesh: converts "data.dxf" in the current directory into "Raw3d.3d",
// "Datav_.3d" and "Datap_.3d", reporting on the console.
#pragma once

#include <cstdint>

namespace tessel::mesh {

constexpr uint32_t DXF_TEXT_AREA = 393216;
constexpr uint32_t DXF_TEXT_LIMIT = 350000;
constexpr uint32_t DXF_RAW_AREA = 65536;
constexpr uint32_t DXF_VERTEX_AREA = 65536;
constexpr int DXF_MAX_FACES = 999;

// The tool over the aligned work block of the start-up frame; the exit code.
int ConvertDxf(uint8_t* block, uint32_t size);

}  // namespace tessel::mesh
