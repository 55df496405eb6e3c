// Any bytes as an S3M file for the song merger: the whole command on it, with
// the file twice as its input, so the reader's reasons and length notes, the
// merge and the writer all see what the bytes make of them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver.h"

using namespace tessel::songmerge;

namespace {

char directory[] = "/tmp/fuzz_songmerge.XXXXXX";

void RemoveOutput()
{
    std::remove((std::string(directory) + "/merged.s3m").c_str());
    rmdir(directory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader takes a path: the input goes into a file in memory.
    static const int descriptor = memfd_create("song.s3m", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    // The output goes where a user's would: a regular file in a directory.
    static const bool haveDirectory = mkdtemp(directory) != nullptr && std::atexit(RemoveOutput) == 0;
    static const std::string output = std::string("/OUT=") + directory + "/merged.s3m";
    static FILE* const quiet = std::fopen("/dev/null", "w");
    if (descriptor < 0 || !haveDirectory || quiet == nullptr) return 0;
    if (ftruncate(descriptor, 0) != 0 || pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    const char* const argv[] = {"songmerge", "/VERBOSE", "/BLANKORDERS=1", "/BLANKPATTERNS=1", "/NOSIZELIMIT",
                                output.c_str(), path.c_str(), path.c_str()};
    RunSongMerge(static_cast<int>(sizeof argv / sizeof argv[0]), argv, quiet);
    return 0;
}
