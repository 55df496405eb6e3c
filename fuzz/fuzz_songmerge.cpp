// Any bytes as an S3M file for the song merger: read, merged with itself and
// written out again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "merge.h"
#include "song_image.h"

using namespace tessel::songmerge;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader takes a path: the input goes into a file in memory.
    static const int descriptor = memfd_create("song.s3m", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    static const int outputDescriptor = memfd_create("merged.s3m", 0);
    static const std::string output = "/proc/self/fd/" + std::to_string(outputDescriptor);
    static FILE* const quiet = std::fopen("/dev/null", "w");
    static SongImage* const song = new SongImage();
    static SongImage* const merged = new SongImage();
    static MergeRun* const run = new MergeRun();
    if (descriptor < 0 || outputDescriptor < 0 || quiet == nullptr) return 0;
    if (ftruncate(descriptor, 0) != 0 || pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    if (LoadS3M(path.c_str(), song)) {
        *run = MergeRun{};
        run->songs[0] = song;
        run->songs[1] = song;
        run->songCount = 2;
        run->merged = merged;
        run->blankOrders = 1;
        run->blankPatterns = 1;
        ClearSongImage(merged);
        if (MergeSongs(run, quiet))
            SaveS3M(output.c_str(), merged);
        ClearSongImage(merged);
    }
    ClearSongImage(song);
    return 0;
}
