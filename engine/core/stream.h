// The two built-in sets of stream operations and the choice between them that
// every public load and save call makes before it does its work.
#pragma once

#include "tessel/engine.h"

namespace tessel {

// Applies the I/O mode bits: IO_FILE installs the file set, then IO_MEMORY fills
// the engine's MemoryStream from (stream, length) and installs the memory set.
// Returns the stream the call must pass to the hooks from then on.
void* SelectStream(void* stream, uint32_t flags, uint32_t length);

// The allocation slots and the file set: the table's contents at program start.
extern const StreamHooks defaultStreamHooks;

}  // namespace tessel
