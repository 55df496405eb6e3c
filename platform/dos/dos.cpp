/*
 * Sends the DOS calls through the table that current points to, which is the POSIX one until
 * SetDosBackend installs another. The forwarding functions add no checks of their own, so results
 * and errors are the backend's. DosExit is the exception: it bypasses the table and ends the
 * process itself.
 */
#include "dos/dos.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tessel::platform {
namespace {

void* PosixAllocate(uint32_t size)
{
    return std::malloc(size);
}

void PosixRelease(void* block)
{
    std::free(block);
}

// No mode creates or truncates a file, so the name must exist even for writing. An unknown mode
// opens read-only.
int PosixOpen(const char* name, int mode)
{
    int flags = O_RDONLY;
    if (mode == DOS_OPEN_WRITE)
        flags = O_WRONLY;
    else if (mode == DOS_OPEN_READWRITE)
        flags = O_RDWR;
    return ::open(name, flags | O_CLOEXEC);
}

// Regular files rarely move less than asked; the loops make that certain.
int32_t PosixRead(int handle, void* buffer, uint32_t count)
{
    // The result is an int32_t, so a larger count could not be returned as a positive number.
    if (count > INT32_MAX)
        return -1;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(handle, out + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // Zero means the end of the file: asking for 100 bytes of a 60-byte file returns 60.
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

int PosixClose(int handle)
{
    return ::close(handle) == 0 ? 0 : -1;
}

void StdoutPrint(const char* text)
{
    const char* end = std::strchr(text, '$');
    size_t length = end ? static_cast<size_t>(end - text) : std::strlen(text);
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

const DosBackend posixBackend = {
    PosixAllocate, PosixRelease, PosixOpen, PosixRead, PosixClose, StdoutPrint,
};
const DosBackend* current = &posixBackend;

}  // namespace

const DosBackend* DosDefaultBackend()
{
    return &posixBackend;
}

const DosBackend* SetDosBackend(const DosBackend* backend)
{
    // The pointer is kept, not a copy, so the table must outlive its use.
    const DosBackend* previous = current;
    current = backend ? backend : &posixBackend;
    return previous;
}

void* DosAllocateBlock(uint32_t size) { return current->allocateBlock(size); }
void DosReleaseBlock(void* block) { current->releaseBlock(block); }
int DosOpen(const char* name, int mode) { return current->open(name, mode); }
int32_t DosRead(int handle, void* buffer, uint32_t count) { return current->read(handle, buffer, count); }
int DosClose(int handle) { return current->close(handle); }
void DosPrintString(const char* text) { current->printString(text); }

void DosExit(int code)
{
    std::fflush(stdout);
    std::exit(code);
}

}  // namespace tessel::platform
