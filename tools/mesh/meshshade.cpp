#include "meshshade.h"

#include <cstring>

#include "dos/dos.h"
#include "dos_frame.h"
#include "mesh_file.h"

namespace tessel::mesh {

using namespace tessel::platform;

namespace {

// The new file is written beside the old one and replaces it only when complete.
const char* const SHADE_FILE = "DataP001.3d";
const char* const SHADE_TEMP = "DataP001.tmp";
constexpr uint32_t MAX_SHADE_BYTES = 0xFFFF;

static_assert(SHADE_BUFFER_OFFSET + SHADE_CLEARED <= AlignedMinimum(BLOCK_5_MEGS));

}  // namespace

void ShadeMesh(uint8_t* block, uint32_t size)
{
    int handle = DosOpen(SHADE_FILE, DOS_OPEN_READWRITE);
    if (handle < 0)
        return;
    uint8_t* buffer = block + SHADE_BUFFER_OFFSET;
    std::memset(buffer, 0, SHADE_CLEARED);
    // The file is read whole; room for the largest count of shade bytes stays free.
    uint32_t maxFile = size - SHADE_BUFFER_OFFSET - MAX_SHADE_BYTES;
    int32_t got = DosRead(handle, buffer, maxFile + 1);
    DosClose(handle);
    if (got < 0) {
        DosPrintString("Couldnt find DATAP001.3d$");
        return;
    }
    uint32_t length = static_cast<uint32_t>(got);
    if (length > maxFile) {
        DosPrintString("DATAP001.3d is too large$");
        return;
    }
    uint32_t vertexCount = GetU16(buffer + 2);
    std::memset(buffer + length, 0, vertexCount);
    if (!WriteWholeFile(SHADE_TEMP, buffer, length + vertexCount) ||
        DosRename(SHADE_TEMP, SHADE_FILE) != 0) {
        DosDelete(SHADE_TEMP);
        DosPrintString("Couldnt write DATAP001.3d$");
    }
}

}  // namespace tessel::mesh
