// The DirectSound-like interface over SDL2. The secondary buffer is memory of
// ours that the SDL device loops over; the play cursor is where SDL reads next
// and the write cursor lies one device period ahead of it. The device plays
// only what the caller has marked written, and silence past it.
#include <cstdlib>
#include <new>

#include "audio/direct_sound.h"
#include "audio/sdl_stream.h"

namespace tessel::platform {

// Implements the sound interface as two tables of functions over a looping SDL stream. A caller
// creates an object, then a secondary buffer that owns its memory and its stream, and from there
// locks, fills, marks as written and plays that buffer. Position is kept by the stream as a
// running byte count, and cursors are that count reduced to an offset within the buffer. A primary
// buffer has neither memory nor stream, so calls on it either succeed without effect or are
// refused.
struct DsObject {
    bool emulated;
};

// For a primary buffer memory stays null, bytes stays 0 and the stream is never opened, so
// functions must test primary before touching them.
struct DsBuffer {
    bool primary;
    uint8_t* memory;
    uint32_t bytes;
    SdlLoopStream stream;
    bool playing;
};

namespace {

int Create(DsObject** object, bool emulated)
{
    if (!object)
        return DSERR_INVALID_PARAM;
    *object = new (std::nothrow) DsObject{emulated};
    return *object ? DS_OK : DSERR_OUT_OF_MEMORY;
}

int CreateReal(DsObject** object) { return Create(object, false); }
int CreateEmulated(DsObject** object) { return Create(object, true); }

int SetCooperativeLevel(DsObject* object, void*, uint32_t)
{
    return object ? DS_OK : DSERR_INVALID_PARAM;
}

int GetCaps(DsObject* object, uint32_t* capsFlags)
{
    if (!object || !capsFlags)
        return DSERR_INVALID_PARAM;
    *capsFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT |
                 DSCAPS_PRIMARY16BIT | (object->emulated ? DSCAPS_EMULDRIVER : 0);
    return DS_OK;
}

int CreateBuffer(DsObject* object, uint32_t capsFlags, uint32_t bytes,
                 const PcmWaveFormat* format, DsBuffer** buffer)
{
    if (!object || !buffer)
        return DSERR_INVALID_PARAM;
    *buffer = nullptr;
    auto* created = new (std::nothrow) DsBuffer{};
    if (!created)
        return DSERR_OUT_OF_MEMORY;
    // A primary buffer returns before the format and size checks, since it is created without
    // either.
    if (capsFlags & DSBCAPS_PRIMARYBUFFER) {
        created->primary = true;
        *buffer = created;
        return DS_OK;
    }
    // The size must be whole frames: with 4-byte frames, 4096 bytes pass and 4098 are refused. The
    // format is checked first, so the division never meets a zero block align.
    if (!format || !IsPlayablePcm(*format) || bytes == 0 || bytes % format->blockAlign) {
        delete created;
        return DSERR_BAD_FORMAT;
    }
    created->memory = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!created->memory) {
        delete created;
        return DSERR_OUT_OF_MEMORY;
    }
    // Unsigned 8-bit samples rest at 0x80, so zeroed memory would not be silence; for 16-bit
    // samples it already is.
    if (format->bitsPerSample == 8)
        for (uint32_t i = 0; i < bytes; ++i)
            created->memory[i] = 0x80;
    created->bytes = bytes;
    if (!OpenSdlLoopStream(&created->stream, *format)) {
        std::free(created->memory);
        delete created;
        return DSERR_NO_DRIVER;
    }
    *buffer = created;
    return DS_OK;
}

// Only validates the format; nothing is stored, and a secondary buffer keeps the format it was
// created with.
int SetFormat(DsBuffer* buffer, const PcmWaveFormat* format)
{
    if (!buffer || !format)
        return DSERR_INVALID_PARAM;
    return IsPlayablePcm(*format) ? DS_OK : DSERR_BAD_FORMAT;
}

int GetBufferBytes(DsBuffer* buffer, uint32_t* bytes)
{
    if (!buffer || !bytes || buffer->primary)
        return DSERR_INVALID_PARAM;
    *bytes = buffer->bytes;
    return DS_OK;
}

int Play(DsBuffer* buffer, uint32_t)
{
    if (!buffer)
        return DSERR_INVALID_PARAM;
    // A second call while playing leaves the running stream alone. The flags are ignored, so
    // playback loops whether or not it is asked to.
    if (buffer->primary || buffer->playing)
        return DS_OK;
    if (!PlaySdlLoopStream(&buffer->stream, buffer->memory, buffer->bytes))
        return DSERR_NO_DRIVER;
    buffer->playing = true;
    return DS_OK;
}

int Stop(DsBuffer* buffer)
{
    if (!buffer)
        return DSERR_INVALID_PARAM;
    if (!buffer->primary && buffer->playing)
        StopSdlLoopStream(&buffer->stream);
    buffer->playing = false;
    return DS_OK;
}

int GetCursors(DsBuffer* buffer, uint32_t* playCursor, uint32_t* writeCursor)
{
    if (!buffer || buffer->primary || !playCursor || !writeCursor)
        return DSERR_INVALID_PARAM;
    // With loopStart 4000, a 1000-byte buffer and a count of 6300, the play cursor is 2300 % 1000
    // = 300. The write cursor's sum is done in 64 bits so it cannot wrap before the modulo.
    const auto play =
        static_cast<uint32_t>((LookAtSdlLoopStream(&buffer->stream) - buffer->stream.loopStart) % buffer->bytes);
    *playCursor = play;
    *writeCursor = static_cast<uint32_t>((uint64_t{play} + buffer->stream.deviceBytes) % buffer->bytes);
    return DS_OK;
}

// The pointer leads straight into the looped memory, so there is nothing for Unlock to copy back.
// A request past the end is shortened: 300 bytes at offset 900 of 1000 give 100, and the caller
// locks again at 0 for the rest.
int Lock(DsBuffer* buffer, uint32_t offset, uint32_t bytes, uint8_t** data, uint32_t* length)
{
    if (!buffer || buffer->primary || !data || !length || offset >= buffer->bytes)
        return DSERR_INVALID_PARAM;
    // One region only: the caller locks from the offset to at most the end.
    *data = buffer->memory + offset;
    *length = bytes < buffer->bytes - offset ? bytes : buffer->bytes - offset;
    return DS_OK;
}

int Unlock(DsBuffer* buffer, uint8_t*, uint32_t)
{
    return !buffer || buffer->primary ? DSERR_INVALID_PARAM : DS_OK;
}

int Written(DsBuffer* buffer, uint32_t playCursor, uint32_t offset)
{
    if (!buffer || buffer->primary || playCursor >= buffer->bytes || offset >= buffer->bytes)
        return DSERR_INVALID_PARAM;
    // The last count at which the device was at that cursor: it has moved on
    // by less than the buffer since the caller read it.
    SdlLoopStream& stream = buffer->stream;
    const uint64_t now = LookAtSdlLoopStream(&stream);
    // For a 1000-byte buffer, loopStart 0, now 2300 and playCursor 200, past is 3100 % 1000 = 100,
    // so the cursor was read at count 2200. Adding the buffer size before subtracting keeps the
    // unsigned value from going below zero.
    const uint64_t past = (now - stream.loopStart + buffer->bytes - playCursor) % buffer->bytes;
    HandSdlLoopStream(&stream, now - past, offset);
    return DS_OK;
}

// The memory is ordinary heap memory that is never lost, so there is nothing to bring back.
int Restore(DsBuffer* buffer)
{
    return buffer ? DS_OK : DSERR_INVALID_PARAM;
}

void ReleaseBuffer(DsBuffer* buffer)
{
    if (!buffer)
        return;
    if (!buffer->primary) {
        // The stream is closed before the memory is freed, because the device loops over that
        // memory.
        CloseSdlLoopStream(&buffer->stream);
        std::free(buffer->memory);
    }
    delete buffer;
}

void ReleaseObject(DsObject* object)
{
    delete object;
}

// Entries are matched by position to the fields of DirectSoundBackend. Stop and Restore share a
// signature, so swapping them would still compile.
const DirectSoundBackend realBackend = {CreateReal, SetCooperativeLevel, GetCaps, CreateBuffer,
                                        SetFormat, GetBufferBytes, Play, Stop, GetCursors,
                                        Lock, Unlock, Written, Restore, ReleaseBuffer,
                                        ReleaseObject};
const DirectSoundBackend emulatedBackend = {
    CreateEmulated, SetCooperativeLevel, GetCaps, CreateBuffer, SetFormat, GetBufferBytes, Play,
    Stop, GetCursors, Lock, Unlock, Written, Restore, ReleaseBuffer, ReleaseObject};

}  // namespace

const DirectSoundBackend* SdlDirectSound(bool emulated)
{
    return emulated ? &emulatedBackend : &realBackend;
}

}  // namespace tessel::platform
