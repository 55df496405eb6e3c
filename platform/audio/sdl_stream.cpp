/*
 * Feeds a caller-owned ring buffer to an SDL device and tracks both sides in 64-bit byte counts
 * that run on past the ring's end. The device callback copies what lies between played and handed,
 * fills the rest with silence and moves played on. The writer looks at played, writes into the
 * ring, then hands over a new limit. Those two counts are atomic; buffer, length and loopStart are
 * plain fields, so they change only while no device is open or while it is locked.
 */
#include "audio/sdl_stream.h"

#include <algorithm>
#include <cstring>

#include "audio/device_latency.h"
#include "audio/quiet_stderr.h"
#include "audio/sdl_library.h"

namespace tessel::platform {
namespace {

// Runs on SDL's audio thread. With no loop attached it writes silence and leaves the played count
// alone; otherwise the count rises by the full request, silence included.
void FillFromLoop(void* user, Uint8* out, int bytes)
{
    auto* stream = static_cast<SdlLoopStream*>(user);
    const uint32_t want = static_cast<uint32_t>(bytes);
    if (!stream->buffer || stream->length == 0) {
        std::memset(out, stream->silence, want);
        return;
    }
    const uint64_t played = stream->played.load(std::memory_order_relaxed);
    const uint64_t handed = stream->handed.load(std::memory_order_acquire);
    // After a dry spell played is past handed; the comparison keeps the unsigned difference from
    // wrapping.
    const uint32_t ready = handed > played ? static_cast<uint32_t>(std::min<uint64_t>(handed - played, want)) : 0;
    // With length 1000, loopStart 5000, played 5900, handed 6100 and 512 bytes wanted, ready is
    // 200 and offset 900: 100 bytes come from the ring's end, 100 from its start, and 312 are
    // silence.
    uint32_t offset = static_cast<uint32_t>((played - stream->loopStart) % stream->length);
    for (uint32_t done = 0; done < ready;) {
        uint32_t piece = std::min(stream->length - offset, ready - done);
        std::memcpy(out + done, stream->buffer + offset, piece);
        done += piece;
        offset = (offset + piece) % stream->length;
    }
    // The writer is late: the device runs dry, as a real one would keep going.
    std::memset(out + ready, stream->silence, want - ready);
    stream->played.store(played + want, std::memory_order_release);
}

bool EnsureSdlAudio()
{
    const SdlCalls* sdl = Sdl();
    if (sdl == nullptr)
        return false;
    if (sdl->wasInit(SDL_INIT_AUDIO))
        return true;
    const QuietStderr quiet;
    return sdl->initSubSystem(SDL_INIT_AUDIO) == 0;
}

// Opens the device already playing the attached buffer: opened paused, SDL
// would queue silence ahead of the loop's first byte.
bool OpenDevice(SdlLoopStream* stream)
{
    const PcmWaveFormat& format = stream->format;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samplesPerSec);
    want.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = static_cast<Uint16>(DeviceFrames(format.samplesPerSec));
    want.callback = FillFromLoop;
    want.userdata = stream;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the hardware takes.
    SDL_AudioDeviceID id;
    {
        const QuietStderr quiet;
        id = Sdl()->openAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (id == 0)
        return false;
    stream->device = id;
    stream->deviceBytes = have.size;
    Sdl()->pauseAudioDevice(id, 0);
    return true;
}

// A newly attached loop is played from its first byte, and nothing of it is
// handed over yet.
void RestartLoop(SdlLoopStream* stream)
{
    stream->loopStart = stream->played.load(std::memory_order_relaxed);
    stream->handed.store(stream->loopStart, std::memory_order_relaxed);
}

}  // namespace

bool OpenSdlLoopStream(SdlLoopStream* stream, const PcmWaveFormat& format)
{
    stream->device = 0;
    stream->format = format;
    stream->buffer = nullptr;
    stream->length = 0;
    stream->silence = format.bitsPerSample == 8 ? 0x80 : 0;
    stream->deviceBytes = DeviceFrames(format.samplesPerSec) * format.blockAlign;
    stream->played.store(0);
    RestartLoop(stream);
    return IsPlayablePcm(format) && EnsureSdlAudio();
}

bool PlaySdlLoopStream(SdlLoopStream* stream, uint8_t* buffer, uint32_t length)
{
    if (stream->device == 0) {
        // Set before the device opens, since the callback may run as soon as OpenDevice unpauses
        // it.
        stream->buffer = buffer;
        stream->length = length;
        RestartLoop(stream);
        if (OpenDevice(stream))
            return true;
        stream->buffer = nullptr;
        stream->length = 0;
        return false;
    }
    // Keeps the callback from seeing the new buffer with the old length or loopStart.
    Sdl()->lockAudioDevice(stream->device);
    stream->buffer = buffer;
    stream->length = length;
    RestartLoop(stream);
    Sdl()->unlockAudioDevice(stream->device);
    Sdl()->pauseAudioDevice(stream->device, 0);
    return true;
}

uint64_t LookAtSdlLoopStream(SdlLoopStream* stream)
{
    return stream->played.load(std::memory_order_acquire);
}

void HandSdlLoopStream(SdlLoopStream* stream, uint64_t looked, uint32_t offset)
{
    const uint64_t length = stream->length;
    // A look taken before this loop was attached has no offset in it, so it is dropped.
    if (length == 0 || looked < stream->loopStart)
        return;
    const uint64_t at = (looked - stream->loopStart) % length;
    // Adds the forward distance from the looked-at offset: with length 1000, at 900 and offset 100
    // it is 200. Equal offsets give 0, so a whole ring cannot be handed over at once.
    stream->handed.store(looked + (offset % length + length - at) % length, std::memory_order_release);
}

void StopSdlLoopStream(SdlLoopStream* stream)
{
    if (stream->device == 0) {
        stream->buffer = nullptr;
        stream->length = 0;
        return;
    }
    Sdl()->pauseAudioDevice(stream->device, 1);
    // Waits out a running callback, so nothing reads the buffer once this function returns.
    Sdl()->lockAudioDevice(stream->device);
    stream->buffer = nullptr;
    stream->length = 0;
    Sdl()->unlockAudioDevice(stream->device);
}

void CloseSdlLoopStream(SdlLoopStream* stream)
{
    if (stream->device)
        Sdl()->closeAudioDevice(stream->device);
    stream->device = 0;
    stream->buffer = nullptr;
}

}  // namespace tessel::platform
