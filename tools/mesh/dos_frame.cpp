#include "dos_frame.h"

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
    uint32_t skip = static_cast<uint32_t>((DOS_ALIGNMENT - address % DOS_ALIGNMENT) % DOS_ALIGNMENT);
    tool(static_cast<uint8_t*>(block) + skip, blockSize - skip);
    DosReleaseBlock(block);
    return 0;
}

bool WriteWholeFile(const char* name, const uint8_t* data, uint32_t size)
{
    int handle = DosCreate(name);
    if (handle < 0)
        return false;
    bool written = DosWrite(handle, data, size) == static_cast<int32_t>(size);
    bool closed = DosClose(handle) == 0;
    if (written && closed)
        return true;
    DosDelete(name);
    return false;
}

}  // namespace tessel::mesh
