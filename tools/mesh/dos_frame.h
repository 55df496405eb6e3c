// Start-up frame of the DOS tools: one block of the tool's size, its start rounded up
// to the next 64 KB boundary, the tool run over the aligned part, its exit code
// returned; a block that cannot be had prints the tool's message and gives exit code 1.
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

// Answers the exit code: 0 when it did its work, 1 when it failed.
using DosTool = int (*)(uint8_t* aligned, uint32_t size);

// failText ends with "$", as the print-string service wants it.
int RunDosTool(uint32_t blockSize, const char* failText, DosTool tool);

// A DOS tool's main: its arguments checked (none taken, the usage on request),
// then the tool run in the frame; ends the program with the exit code.
[[noreturn]] void DosToolMain(int argc, char** argv, const char* usage, uint32_t blockSize, const char* failText,
                              DosTool tool);

}  // namespace tessel::mesh
