/*
 * Checks the arguments before taking any memory, then lends the tool the aligned part of one block
 * and releases that block by its original address, not the aligned one.
 */
#include "dos_frame.h"

#include "arguments.h"
#include "dos/dos.h"

namespace tessel::mesh {

using namespace tessel::platform;

int RunDosTool(uint32_t blockSize, const char* failText, DosTool tool)
{
    void* block = DosAllocateBlock(blockSize);
    if (!block) {
        DosPrintString(failText);
        return 1;
    }
    uintptr_t address = reinterpret_cast<uintptr_t>(block);
    // The outer remainder keeps an aligned block whole: address 65536 skips 0 bytes, 65552 skips
    // 65520.
    uint32_t skip = static_cast<uint32_t>((DOS_ALIGNMENT - address % DOS_ALIGNMENT) % DOS_ALIGNMENT);
    const int code = tool(static_cast<uint8_t*>(block) + skip, blockSize - skip);
    DosReleaseBlock(block);
    return code;
}

void DosToolMain(int argc, char** argv, const char* usage, uint32_t blockSize, const char* failText, DosTool tool)
{
    const int code = CheckToolArguments(argc, argv, usage);
    DosExit(code >= 0 ? code : RunDosTool(blockSize, failText, tool));
}

}  // namespace tessel::mesh
