// The ring the drivers share: the cursors, the rendering of a span of it, and
// the timer that drives the rendering.
#include <cstring>

#include "core/atomics.h"
#include "mixer/mixer.h"
#include "output/output.h"
#include "timer/timer.h"

namespace tessel {

uint32_t LatencyBytes()
{
    return static_cast<uint32_t>(uint64_t{engine.output.outputLatency} *
                                 engine.output.outputFormat.avgBytesPerSec / 1000);
}

int StartMixerForFormat(uint32_t options)
{
    const PcmFormat& format = engine.output.outputFormat;
    uint32_t active = options & MIX_INTERPOLATE;
    active |= format.channels == 2 ? MIX_STEREO : 0;
    active |= format.bitsPerSample == 16 ? MIX_16BIT : MIX_UNSIGNED8;
    engine.mixOptions = static_cast<uint8_t>(active);
    engine.mixRate = format.samplesPerSec;
    return StartMixer(nullptr, active, engine.output.outputLatency);
}

// A latency that is not a whole number of frames would put every rendered frame
// off its boundary, so the start is rounded down to one.
void PlaceCursors()
{
    OutputState& out = engine.output;
    uint32_t start = LatencyBytes() % out.bufferLength;
    start -= start % out.outputFormat.blockAlign;
    StoreRelaxed(out.musicCursor, start);
    StoreRelaxed(out.effectsCursor, start);
}

void CatchUpBeforeMusicStart(uint32_t safe, uint32_t ahead)
{
    OutputState& out = engine.output;
    if (LoadRelaxed(engine.musicSynced) != 0)
        return;
    const uint32_t length = out.bufferLength;
    if ((LoadRelaxed(out.effectsCursor) + length - safe) % length <= ahead)
        return;
    StoreRelaxed(out.effectsCursor, safe - safe % out.outputFormat.blockAlign);
}

void SyncMusicCursor()
{
    if (LoadRelaxed(engine.musicSynced) == 0) {
        StoreRelaxed(engine.musicSynced, 1);
        StoreRelaxed(engine.output.musicCursor, LoadRelaxed(engine.output.effectsCursor));
        RestartMusicCount();
    }
}

namespace {

// A mirrored span is copied a piece at a time as it is rendered: a whole ring
// of music rendered first and copied after would leave the device playing
// stale bytes where it reaches the span before the copy.
constexpr uint32_t MIRROR_PIECE_FRAMES = 2048;

void RenderPiece(int (*pass)(uint8_t*, uint32_t), uint32_t offset, uint32_t bytes,
                 uint8_t* mirror)
{
    const uint32_t align = engine.output.outputFormat.blockAlign;
    uint32_t frames = bytes / align;
    if (!mirror) {
        if (frames > 0)
            pass(engine.ringBuffer + offset, frames);
        return;
    }
    while (frames > 0) {
        const uint32_t n = frames < MIRROR_PIECE_FRAMES ? frames : MIRROR_PIECE_FRAMES;
        pass(engine.ringBuffer + offset, n);
        std::memcpy(mirror + offset, engine.ringBuffer + offset, size_t{n} * align);
        offset += n * align;
        frames -= n;
    }
}

}  // namespace

void RenderRingSpan(int (*pass)(uint8_t*, uint32_t), uint32_t from, uint32_t to, uint8_t* mirror)
{
    const uint32_t length = engine.output.bufferLength;
    if (to >= from) {
        RenderPiece(pass, from, to - from, mirror);
    } else {
        RenderPiece(pass, from, length - from, mirror);
        RenderPiece(pass, 0, to, mirror);
    }
}

void RenderPassesTo(uint32_t musicTarget, uint32_t effectsTarget, uint8_t* mirror,
                    void (*handOver)(uint32_t))
{
    OutputState& out = engine.output;
    const uint32_t length = out.bufferLength;
    const uint32_t music = LoadRelaxed(out.musicCursor);
    const uint32_t effects = LoadRelaxed(out.effectsCursor);
    const auto ahead = [length](uint32_t from, uint32_t to) { return (to + length - from) % length; };
    if (ahead(music, effectsTarget) < ahead(music, musicTarget)) {
        // The effects target lies in the music's span (as after a start, when
        // the music has almost the whole ring to render): the part the device
        // reaches first is rendered, with the effects over it, and handed over
        // before the rest is rendered.
        RenderRingSpan(RenderMusic, music, effectsTarget, mirror);
        RenderRingSpan(RenderEffects, effects, effectsTarget, mirror);
        handOver(effectsTarget);
        RenderRingSpan(RenderMusic, effectsTarget, musicTarget, mirror);
    } else {
        RenderRingSpan(RenderMusic, music, musicTarget, mirror);
        RenderRingSpan(RenderEffects, effects, effectsTarget, mirror);
        handOver(effectsTarget);
    }
    StoreRelaxed(out.musicCursor, musicTarget);
    StoreRelaxed(out.effectsCursor, effectsTarget);
}

void StartRenderTimer(void (*callback)(void*))
{
    // The platform timer has 1 ms resolution of its own; its start result is
    // kept but not acted on: without a timer the device loops the silent ring.
    const uint32_t period = engine.output.outputLatency / 2;
    engine.output.timerId = platform::StartPeriodicTimer(period, callback, nullptr);
}

}  // namespace tessel
