/*
 * Prints one status line to standard output, leaving out a detail or reason that is null or empty.
 */
#include "wav2qsx.h"

#include <cstdio>

namespace tessel::wav2qsx {

void Message(const char* text, const char* detail, const char* reason)
{
    std::printf("wav2qsx:  %s", text);
    if (detail && *detail)
        std::printf(":  %s", detail);
    if (reason && *reason)
        std::printf(":  %s", reason);
    std::printf("\n");
}

}  // namespace tessel::wav2qsx
