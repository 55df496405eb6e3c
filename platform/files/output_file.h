// Writing an output file the way a user expects of every program here:
//
// - A regular file is replaced only once the new one is complete: the bytes go
//   to a temporary file beside it (a hidden name that fits the directory even
//   when the target's name is the longest a file system allows), renamed over
//   the target at the end. A failed write leaves the old file as it was. The
//   new file keeps the old one's permissions; a new file gets the user's
//   default ones.
// - A symbolic link is written through: the link stays, the file it names is
//   the one replaced (or created, when the link dangles).
// - A device, a FIFO or anything else that is not a regular file is written in
//   place, and its write errors are reported like any other.
// - What a plain write would refuse is refused: a read-only file, a directory.
//   A writable file in a directory where no file can be made is written in place.
// - A file-size limit is reported as "File too large" (EFBIG) instead of killing
//   the program: opening an output file ignores SIGXFSZ for the process.
//
// Every call answers 0 or an error number for strerror.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tessel::platform {

// For callers whose rule is that a failed run leaves no output at all: a
// failure then deletes the old regular file too, instead of keeping it.
constexpr uint32_t OUTPUT_DELETE_ON_FAILURE = 1;

struct OutputFile {
    std::string path;        // the file the bytes end up in (a link resolved)
    std::string temporary;   // empty when writing in place
    int descriptor = -1;
    std::FILE* stream = nullptr;  // made by OutputStream, closed with the file
    bool regular = false;         // the result is a regular file
    bool owned = true;            // false for an adopted descriptor: never closed
    uint32_t flags = 0;
    int forcedStopHandle = -1;    // the temporary file, for a stop that cannot wait
};

// Opens `target` for writing as described above.
int OpenOutputFile(const char* target, uint32_t flags, OutputFile* file);
// Takes an descriptor that is already open (standard output, say) as the
// output: written in place, left open by CloseOutputFile.
void AdoptOutputDescriptor(int descriptor, OutputFile* file);

// A buffered stream over the file's descriptor for callers that write with
// stdio; made once, null when out of memory.
std::FILE* OutputStream(OutputFile* file);

// Writes every byte (short writes and interruptions retried).
int WriteOutput(OutputFile* file, const void* bytes, size_t size);
int WriteAllBytes(int descriptor, const void* bytes, size_t size);
// The same for the pieces one after the other, in as few calls as the kernel
// takes them; `parts` is used up on the way.
int WriteAllParts(int descriptor, iovec* parts, int count);

// Ends the output. `complete` true: the data is flushed and the temporary file
// renamed over the target, any failure on the way reported (and the temporary
// removed). `complete` false: the temporary file is removed (and the old file
// with OUTPUT_DELETE_ON_FAILURE); answers 0.
int CloseOutputFile(OutputFile* file, bool complete);

// The whole output in one go: opens, writes every byte and closes, complete
// only when all went well. 0 or the first error number.
int WriteOutputBytes(const char* target, const void* bytes, size_t size, uint32_t flags);

}  // namespace tessel::platform
