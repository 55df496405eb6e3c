// DOS services of the mesh tools: one memory block, file open, read, create, write,
// close, rename, delete, print string and end program. The default backend maps them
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

// Handles are small non-negative integers; -1 marks a failed open or create.
struct DosBackend {
    void* (*allocateBlock)(uint32_t size);
    void (*releaseBlock)(void* block);
    int (*open)(const char* name, int mode);
    int (*create)(const char* name);
    // Both return the count of bytes moved, or -1 on an error; a read stops early
    // only at the end of the file.
    int32_t (*read)(int handle, void* buffer, uint32_t count);
    int32_t (*write)(int handle, const void* buffer, uint32_t count);
    int (*close)(int handle);
    int (*rename)(const char* from, const char* to);
    int (*remove)(const char* name);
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
int DosCreate(const char* name);
int32_t DosRead(int handle, void* buffer, uint32_t count);
int32_t DosWrite(int handle, const void* buffer, uint32_t count);
int DosClose(int handle);
// 0 on success, -1 on failure.
int DosRename(const char* from, const char* to);
int DosDelete(const char* name);
void DosPrintString(const char* text);

// Ends the program with the exit code; standard output is flushed first.
[[noreturn]] void DosExit(int code);

}  // namespace tessel::platform
