// The mesh tools' output files, written as one set: a conversion gives all of
// its files or leaves the old ones as they were, never a mix of two runs.
#pragma once

#include <cstdint>

namespace tessel::mesh {

struct OutputBytes {
    const char* name;
    const uint8_t* data;
    uint32_t size;
};

// Writes each file beside its old one and replaces the old ones only once all
// are complete. 0, or the error number with the index of the file it is about.
int WriteOutputSet(const OutputBytes* files, int count, int* failed);

}  // namespace tessel::mesh
