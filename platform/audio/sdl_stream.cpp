#include "audio/sdl_stream.h"

#include <SDL.h>

#include <cstring>

namespace tessel::platform {
namespace {

void FillFromLoop(void* user, Uint8* out, int bytes)
{
    auto* stream = static_cast<SdlLoopStream*>(user);
    uint32_t want = static_cast<uint32_t>(bytes);
    if (!stream->buffer || stream->length == 0) {
        std::memset(out, stream->silence, want);
        return;
    }
    uint32_t offset = stream->readOffset.load(std::memory_order_relaxed);
    uint32_t done = 0;
    while (done < want) {
        uint32_t piece = stream->length - offset;
        if (piece > want - done)
            piece = want - done;
        std::memcpy(out + done, stream->buffer + offset, piece);
        done += piece;
        offset += piece;
        if (offset >= stream->length)
            offset = 0;
    }
    stream->readOffset.store(offset, std::memory_order_relaxed);
    stream->played.fetch_add(want, std::memory_order_release);
}

bool EnsureSdlAudio()
{
    if (SDL_WasInit(SDL_INIT_AUDIO))
        return true;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

bool OpenSdlLoopStream(SdlLoopStream* stream, const PcmWaveFormat& format)
{
    stream->device = 0;
    stream->buffer = nullptr;
    stream->length = 0;
    stream->silence = format.bitsPerSample == 8 ? 0x80 : 0;
    stream->readOffset.store(0);
    stream->played.store(0);
    if (!IsPlayablePcm(format) || !EnsureSdlAudio())
        return false;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samplesPerSec);
    want.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 512;
    want.callback = FillFromLoop;
    want.userdata = stream;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the hardware takes.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0)
        return false;
    stream->device = id;
    stream->deviceBytes = have.size;
    return true;
}

void PlaySdlLoopStream(SdlLoopStream* stream, uint8_t* buffer, uint32_t length)
{
    SDL_LockAudioDevice(stream->device);
    stream->buffer = buffer;
    stream->length = length;
    stream->readOffset.store(0, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(stream->device);
    SDL_PauseAudioDevice(stream->device, 0);
}

void SyncSdlLoopStream(SdlLoopStream* stream)
{
    SDL_LockAudioDevice(stream->device);
    SDL_UnlockAudioDevice(stream->device);
}

void StopSdlLoopStream(SdlLoopStream* stream)
{
    SDL_PauseAudioDevice(stream->device, 1);
    SDL_LockAudioDevice(stream->device);
    stream->buffer = nullptr;
    stream->length = 0;
    SDL_UnlockAudioDevice(stream->device);
}

void CloseSdlLoopStream(SdlLoopStream* stream)
{
    if (stream->device)
        SDL_CloseAudioDevice(stream->device);
    stream->device = 0;
    stream->buffer = nullptr;
}

}  // namespace tessel::platform
