// DOS services of the mesh tools: one memory block, file open, read, close, print
// string and end program. Their output files go through the shared output-file
// writer (files/output_file.h), which replaces a file only once it is complete. The default backend maps them
// onto POSIX and standard output; a test installs its own table to capture the printed
// text or to make the block allocation fail.
#pragma once

#include <cstdint>

namespace tessel::platform {

enum DosOpenMode {
    DOS_OPEN_READ = 0,
    DOS_OPEN_WRITE = 1,
    DOS_OPEN_READWRITE = 2,
};

// Handles are small non-negative integers; -1 marks a failed open.
struct DosBackend {
    void* (*allocateBlock)(uint32_t size);
    void (*releaseBlock)(void* block);
    int (*open)(const char* name, int mode);
    // The count of bytes read, or -1 on an error; it stops early only at the end
    // of the file.
    int32_t (*read)(int handle, void* buffer, uint32_t count);
    int (*close)(int handle);
    // Writes the text up to (not including) the first "$"; a text without one ends at
    // its terminating zero.
    void (*printString)(const char* text);
};

const DosBackend* DosDefaultBackend();

// Installs a backend; null restores the default one. Returns the previous one.
const DosBackend* SetDosBackend(const DosBackend* backend);

void* DosAllocateBlock(uint32_t size);
void DosReleaseBlock(void* block);
int DosOpen(const char* name, int mode);
int32_t DosRead(int handle, void* buffer, uint32_t count);
int DosClose(int handle);
void DosPrintString(const char* text);

// Ends the program with the exit code; standard output is flushed first.
[[noreturn]] void DosExit(int code);

}  // namespace tessel::platform
