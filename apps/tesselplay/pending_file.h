// An output file written under a temporary name beside its target and renamed
// over it only once complete, so a failed run leaves nothing half-written.
#pragma once

#include <cstdio>
#include <string>

namespace tesselplay {

struct PendingFile {
    std::string target;
    std::string temporary;
    std::FILE* file = nullptr;
};

// Creates the temporary file; 0, or the error number.
int OpenPending(const std::string& target, PendingFile& pending);
// Closes the file, then renames it over the target when `complete`, else removes
// it. 0, or the error number of the close or the rename.
int ClosePending(PendingFile& pending, bool complete);

}  // namespace tesselplay
