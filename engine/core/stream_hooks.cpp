/*
 * Supplies the functions behind engine.hooks: heap allocation, stream calls over a FILE*, and the
 * same stream calls over one buffer the caller owns. SelectStream swaps only the four stream slots
 * and leaves the allocation slots alone; with neither mode bit set, the hooks installed earlier
 * stay in force. The memory set keeps its position in the single engine.memoryStream, so selecting
 * a new buffer ends the use of the previous one.
 */
#include "core/stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessel {
namespace {

void* AllocateBlock(uint32_t size)
{
    // malloc(0) may return null, which a caller would take for lack of memory, so one byte is
    // asked for instead.
    return std::malloc(size ? size : 1);
}

void* ResizeBlock(void* block, uint32_t size)
{
    // On failure realloc returns null and the old block stays allocated, so the caller must keep
    // its pointer until the result is checked.
    return std::realloc(block, size ? size : 1);
}

void ReleaseBlock(void* block)
{
    std::free(block);
}

int FileSeek(void* stream, int32_t offset, int origin)
{
    return std::fseek(static_cast<FILE*>(stream), offset, origin) != 0;
}

uint32_t FileRead(void* buffer, uint32_t size, uint32_t count, void* stream)
{
    return static_cast<uint32_t>(std::fread(buffer, size, count, static_cast<FILE*>(stream)));
}

uint32_t FileWrite(const void* buffer, uint32_t size, uint32_t count, void* stream)
{
    return static_cast<uint32_t>(std::fwrite(buffer, size, count, static_cast<FILE*>(stream)));
}

uint32_t FileTell(void* stream)
{
    long position = std::ftell(static_cast<FILE*>(stream));
    return position < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(position);
}

// The memory set behaves as a file does: a seek before the start fails, a seek
// past the end succeeds and leaves nothing to read, so a loader meets a cut file
// in memory exactly as it meets it on disk. Reads and writes stop at the end.
uint64_t MemoryPosition(const MemoryStream* memory)
{
    return static_cast<uint64_t>(memory->current - memory->base) + memory->beyond;
}

int MemorySeek(void* stream, int32_t offset, int origin)
{
    auto* memory = static_cast<MemoryStream*>(stream);
    int64_t from;
    if (origin == 0) {
        from = 0;
    } else if (origin == 1) {
        from = static_cast<int64_t>(MemoryPosition(memory));
    } else {
        // Only start (0) and current position (1) are supported; seeking from the end fails and
        // leaves the position unchanged.
        return 1;
    }
    int64_t target = from + offset;
    if (target < 0 || target > 0xFFFFFFFFll) return 1;
    // With a length of 100, a seek to 130 parks current at the end and sets beyond to 30;
    // MemoryTell then gives 130, and a relative seek of -40 lands on 90.
    if (target > memory->length) {
        memory->current = memory->base + memory->length;
        memory->beyond = static_cast<uint32_t>(target - memory->length);
    } else {
        memory->current = memory->base + target;
        memory->beyond = 0;
    }
    return 0;
}

uint32_t MemoryItems(const MemoryStream* memory, uint32_t size, uint32_t count)
{
    // The size test also guards the division below.
    if (size == 0 || memory->beyond) return 0;
    uint64_t position = static_cast<uint64_t>(memory->current - memory->base);
    uint32_t left = position < memory->length ? memory->length - static_cast<uint32_t>(position) : 0;
    // Whole items only: 10 bytes left and a size of 4 give 2 items, and the position moves by 8.
    uint32_t fit = left / size;
    return count < fit ? count : fit;
}

uint32_t MemoryRead(void* buffer, uint32_t size, uint32_t count, void* stream)
{
    auto* memory = static_cast<MemoryStream*>(stream);
    uint32_t items = MemoryItems(memory, size, count);
    size_t bytes = static_cast<size_t>(items) * size;
    if (bytes) std::memcpy(buffer, memory->current, bytes);
    memory->current += bytes;
    return items;
}

uint32_t MemoryWrite(const void* buffer, uint32_t size, uint32_t count, void* stream)
{
    auto* memory = static_cast<MemoryStream*>(stream);
    uint32_t items = MemoryItems(memory, size, count);
    size_t bytes = static_cast<size_t>(items) * size;
    if (bytes) std::memcpy(memory->current, buffer, bytes);
    memory->current += bytes;
    return items;
}

uint32_t MemoryTell(void* stream)
{
    return static_cast<uint32_t>(MemoryPosition(static_cast<MemoryStream*>(stream)));
}

}  // namespace

const StreamHooks defaultStreamHooks = {AllocateBlock, ResizeBlock, ReleaseBlock, FileSeek,
                                        FileRead,      FileWrite,   FileTell};

void* SelectStream(void* stream, uint32_t flags, uint32_t length)
{
    if (flags & IO_FILE) {
        engine.hooks.seek = FileSeek;
        engine.hooks.read = FileRead;
        engine.hooks.write = FileWrite;
        engine.hooks.tell = FileTell;
    }
    if (flags & IO_MEMORY) {
        engine.memoryStream.base = static_cast<uint8_t*>(stream);
        engine.memoryStream.current = engine.memoryStream.base;
        // A null buffer gets length 0, so reads and writes move nothing and never touch the
        // pointer.
        engine.memoryStream.length = stream ? length : 0;
        engine.memoryStream.beyond = 0;
        engine.hooks.seek = MemorySeek;
        engine.hooks.read = MemoryRead;
        engine.hooks.write = MemoryWrite;
        engine.hooks.tell = MemoryTell;
        // The memory hooks cast their stream argument to MemoryStream, so callers must pass this
        // pointer on, not their own buffer.
        return &engine.memoryStream;
    }
    return stream;
}

}  // namespace tessel
