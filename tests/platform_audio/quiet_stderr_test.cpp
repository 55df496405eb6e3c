/*
 * Checks that a QuietStderr scope hides what is written to standard error inside it, unless the
 * debug variable is set, by swapping the descriptor for a pipe and reading back what arrived.
 */
#include "audio/quiet_stderr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs `body` with standard error going into a pipe; what arrived there.
template <class Body>
std::string CaptureStderr(Body body)
{
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    // Text still buffered from before must go to the real stream, not into the pipe.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[1]);
    body();
    std::fflush(stderr);
    // This also closes the last write end of the pipe; otherwise the read loop below would never
    // see the end. Reading starts only after body has finished, so its output has to fit in the
    // pipe's buffer.
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string out;
    char block[256];
    ssize_t got;
    while ((got = read(pipeEnds[0], block, sizeof block)) > 0)
        out.append(block, static_cast<size_t>(got));
    close(pipeEnds[0]);
    return out;
}

void WriteBoth(const char* inside)
{
    std::fputs("before\n", stderr);
    {
        tessel::platform::QuietStderr quiet;
        std::fputs(inside, stderr);
        // Written below stdio too, as a C library's own messages may be.
        EXPECT_EQ(write(STDERR_FILENO, "raw\n", 4), 4);
    }
    std::fputs("after\n", stderr);
}

TEST(QuietStderr, HidesWhatTheScopeWritesAndRestoresTheStream)
{
    unsetenv("TESSEL_AUDIO_DEBUG");
    EXPECT_EQ(CaptureStderr([] { WriteBoth("ALSA lib noise\n"); }), "before\nafter\n");
}

TEST(QuietStderr, DebugSettingKeepsTheMessages)
{
    setenv("TESSEL_AUDIO_DEBUG", "1", 1);
    const std::string out = CaptureStderr([] { WriteBoth("ALSA lib noise\n"); });
    unsetenv("TESSEL_AUDIO_DEBUG");
    EXPECT_EQ(out, "before\nALSA lib noise\nraw\nafter\n");
}

}  // namespace
