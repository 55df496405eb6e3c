// Start-up frame of the DOS tools: one block of the tool's size, its start rounded up
// to the next 64 KB boundary, the tool run over the aligned part, exit code 0; a block
// that cannot be had prints the tool's message and gives exit code 1.
#pragma once

#include <cstdint>

namespace tessel::mesh {

constexpr uint32_t DOS_ALIGNMENT = 65536;
constexpr uint32_t BLOCK_5_MEGS = 5340032;
constexpr uint32_t BLOCK_10_MEGS = 10340032;

// The smallest aligned part a block of the size is sure to give.
constexpr uint32_t AlignedMinimum(uint32_t blockSize)
{
    return blockSize - (DOS_ALIGNMENT - 1);
}

using DosTool = void (*)(uint8_t* aligned, uint32_t size);

// failText ends with "$", as the print-string service wants it.
int RunDosTool(uint32_t blockSize, const char* failText, DosTool tool);

// Creates the file and writes the bytes; a file that could not be written whole is
// removed again. Returns false on failure.
bool WriteWholeFile(const char* name, const uint8_t* data, uint32_t size);

}  // namespace tessel::mesh
