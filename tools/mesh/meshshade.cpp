/*
 * Loads DataP001.3d whole into the work block, takes the vertex count from its header, clears that
 * many bytes behind the data and writes both back under the same name. The header stays as it was,
 * so each further run appends another set of shade bytes.
 */
#include "meshshade.h"

#include <cstdio>
#include <cstring>

#include "dos/dos.h"
#include "dos_frame.h"
#include "mesh_file.h"
#include "output_set.h"

namespace tessel::mesh {

using namespace tessel::platform;

namespace {

const char* const SHADE_FILE = "DataP001.3d";
constexpr uint32_t MAX_SHADE_BYTES = 0xFFFF;

// Guarantees that the clearing in ShadeMesh stays inside even the smallest aligned block.
static_assert(SHADE_BUFFER_OFFSET + SHADE_CLEARED <= AlignedMinimum(BLOCK_5_MEGS));

}  // namespace

int ShadeMesh(uint8_t* block, uint32_t size)
{
    int handle = DosOpen(SHADE_FILE, DOS_OPEN_READ);
    if (handle < 0) {
        DosPrintString("Couldnt open DATAP001.3d$");
        return 1;
    }
    uint8_t* buffer = block + SHADE_BUFFER_OFFSET;
    std::memset(buffer, 0, SHADE_CLEARED);
    // The file is read whole; room for the largest count of shade bytes stays free.
    uint32_t maxFile = size - SHADE_BUFFER_OFFSET - MAX_SHADE_BYTES;
    // Asks for one byte more than allowed, so a file that is too large shows itself by its length.
    int32_t got = DosRead(handle, buffer, maxFile + 1);
    DosClose(handle);
    if (got < 0) {
        DosPrintString("Couldnt find DATAP001.3d$");
        return 1;
    }
    uint32_t length = static_cast<uint32_t>(got);
    if (length > maxFile) {
        DosPrintString("DATAP001.3d is too large$");
        return 1;
    }
    if (length < 4) {
        DosPrintString("DATAP001.3d is too short to hold a vertex count$");
        return 1;
    }
    // A 16-bit count is at most 65535, exactly the room kept free behind the file. With 500 bytes
    // loaded and 8 vertices, 508 are written.
    uint32_t vertexCount = GetU16(buffer + 2);
    std::memset(buffer + length, 0, vertexCount);
    // The old file stays until the new one is complete.
    const OutputBytes file = {SHADE_FILE, buffer, length + vertexCount};
    int failed = 0;
    if (const int error = WriteOutputSet(&file, 1, &failed); error != 0) {
        char text[128];
        std::snprintf(text, sizeof text, "Couldnt write DATAP001.3d: %s$", std::strerror(error));
        DosPrintString(text);
        return 1;
    }
    return 0;
}

}  // namespace tessel::mesh
