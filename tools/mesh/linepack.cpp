#include "linepack.h"

#include <cstring>

#include "dos_frame.h"

namespace tessel::mesh {

static_assert(LINEPACK_CLEARED <= AlignedMinimum(BLOCK_10_MEGS));

int ClearLineWork(uint8_t* block, uint32_t size)
{
    (void)size;  // the cleared part fits the smallest aligned block, checked above
    std::memset(block, 0, LINEPACK_CLEARED);
    return 0;
}

}  // namespace tessel::mesh
