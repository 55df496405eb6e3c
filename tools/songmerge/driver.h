// The songmerge command: options, loading, merging, writing, the size check.
#pragma once

#include <cstdio>

namespace tessel::songmerge {

// Runs the whole command as main() would (argv[0] is the program name) and returns
// the exit code: 0 merged file written, 1 any failure or the usage text. All text
// goes to `out`.
int RunSongMerge(int argc, const char* const* argv, FILE* out);

}  // namespace tessel::songmerge
