// Streamed effects: once per tick, the buffer half that playback has left is
// handed to the application's stream callback for refilling.
#include <cstring>

#include "core/atomics.h"
#include "sequencer/passes.h"
#include "tessel/engine.h"

namespace tessel {
namespace {

// The mixer plays signed values; an unsigned stream is converted as it arrives.
void MakeSigned(uint8_t* bytes, uint32_t values, bool wide)
{
    if (!wide) {
        for (uint32_t k = 0; k < values; ++k) bytes[k] ^= 0x80;
        return;
    }
    for (uint32_t k = 0; k < values; ++k) bytes[2 * k + 1] ^= 0x80;
}

// The callback delivers h interleaved frames behind the right channel's data;
// they are split into the same half of both channels.
void SplitFrames(uint8_t* base, uint32_t target, uint32_t h, uint32_t n, uint32_t end, bool wide)
{
    uint32_t b = wide ? 2 : 1;
    const uint8_t* frames = base + static_cast<size_t>(end + n) * b;
    uint8_t* left = base + static_cast<size_t>(target) * b;
    uint8_t* right = base + static_cast<size_t>(target + n) * b;
    for (uint32_t k = 0; k < h; ++k) {
        std::memcpy(left + k * b, frames + 2 * k * b, b);
        std::memcpy(right + k * b, frames + (2 * k + 1) * b, b);
    }
}

void RefillVoice(VoiceRecord* voice)
{
    uint32_t loopStart = voice->loopStart;
    uint32_t end = voice->sampleEnd;
    uint32_t h = (end - loopStart) / 2;
    uint32_t played = LoadRelaxed(voice->position) - loopStart;
    uint32_t target = played < h ? loopStart + h : loopStart;
    if (voice->sampleStart == target) return;
    voice->sampleStart = target;

    auto* base = static_cast<uint8_t*>(const_cast<void*>(voice->data));
    uint8_t flags = voice->sampleFlags;
    bool wide = (flags & SAMPLE_16BIT) != 0;
    uint32_t b = wide ? 2 : 1;
    bool makeSigned = (flags & SAMPLE_UNSIGNED) != 0;
    if (!(flags & SAMPLE_STEREO)) {
        uint8_t* half = base + static_cast<size_t>(target) * b;
        LoadAcquire(engine.streamCallback)(voice, half, h * b);
        if (makeSigned) MakeSigned(half, h, wide);
        return;
    }
    uint32_t n = end - loopStart;
    uint8_t* frames = base + static_cast<size_t>(end + n) * b;
    LoadAcquire(engine.streamCallback)(voice, frames, 2 * h * b);
    if (makeSigned) MakeSigned(frames, 2 * h, wide);
    SplitFrames(base, target, h, n, end, wide);
}

}  // namespace

void RefillStreams()
{
    uint32_t count = engine.effectVoiceCount;
    for (uint32_t slot = 0; slot < count && slot < VOICE_COUNT; ++slot) {
        VoiceRecord* voice = &engine.voices[slot];
        if (LoadRelaxed(voice->ownerStamp) != OWNER_STREAMED) continue;
        if (LoadRelaxed(voice->enabled) != 0xFF || LoadAcquire(voice->active) != 0xFF) continue;
        RefillVoice(voice);
    }
}

}  // namespace tessel
