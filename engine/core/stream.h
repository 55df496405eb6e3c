// The two built-in sets of stream operations and the choice between them that
// every public load and save call makes before it does its work.
#pragma once

#include "tessel/engine.h"

namespace tessel {

// Applies the I/O mode bits: IO_FILE installs the file set, then IO_MEMORY fills
// the engine's MemoryStream from (stream, length) and installs the memory set.
// Returns the stream the call must pass to the hooks from then on.
void* SelectStream(void* stream, uint32_t flags, uint32_t length);

// A memory stream without a length: the caller's error, refused by every public
// load and save call before it changes anything.
inline bool MemoryWithoutLength(uint32_t flags, uint32_t length)
{
    return (flags & IO_MEMORY) != 0 && length == 0;
}

// The allocation slots and the file set: the table's contents at program start.
extern const StreamHooks defaultStreamHooks;

}  // namespace tessel
