/*
 * Swaps descriptor 2 rather than the stdio stream, so that writes made directly to the descriptor
 * are muted too.
 */
#include "audio/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessel::platform {

QuietStderr::QuietStderr()
{
    const char* debug = std::getenv("TESSEL_AUDIO_DEBUG");
    if (debug && std::strcmp(debug, "0") != 0)
        return;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return;
    std::fflush(stderr);
    // Without a saved copy the swap is skipped, since the destructor could not undo it.
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0 && dup2(null, STDERR_FILENO) < 0) {
        close(saved_);
        saved_ = -1;
    }
    close(null);
}

QuietStderr::~QuietStderr()
{
    if (saved_ < 0)
        return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

}  // namespace tessel::platform
