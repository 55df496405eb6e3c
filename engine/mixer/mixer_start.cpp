// Mixer start and stop: the mode, the routine family and the tables are fixed
// here once, so rendering never tests the output mode per sample.
#include <cstring>

#include "core/atomics.h"
#include "mixer/mixer.h"

namespace tessel {

namespace {

constexpr uint32_t RING_SILENCE_BYTES = 176400;

// Frames per tick for the current rate: tracker timing counts 2.5 / tempo
// seconds, event timing tempo beats of `speed` ticks per minute. A zero divisor
// keeps the old length.
void RecomputeTickLength()
{
    const uint32_t tempo = engine.player.tempo;
    uint64_t frames = 0;
    if (engine.song.songFlags & SONG_ROW_PATTERNS) {
        if (tempo != 0)
            frames = static_cast<uint64_t>(engine.mixRate) * 5 / (2 * tempo);
    } else if (tempo * engine.player.speed != 0) {
        frames = static_cast<uint64_t>(engine.mixRate) * 60 / (tempo * engine.player.speed);
    }
    if (frames != 0)
        engine.samplesPerTick = static_cast<uint16_t>(frames);
}

}  // namespace

int StartMixer(void* window, uint32_t options, uint32_t latency)
{
    (void)window;
    (void)latency;
    if (LoadRelaxed(engine.outputRunning) == 1)
        return ERR_BUSY;
    engine.mixOptions = static_cast<uint8_t>(options);
    const uint32_t voices = engine.effectVoiceCount + engine.song.channelCount;
    if (voices == 0)
        return ERR_BUSY;
    if (voices > VOICE_COUNT)
        return ERR_TOO_MANY_VOICES;
    if (engine.tables == nullptr || engine.mixBuffer == nullptr || engine.ringBuffer == nullptr)
        return ERR_BUSY;

    uint8_t mode = static_cast<uint8_t>((engine.mixOptions & 0x85) | MODE_WIDE_ACCUM);
    engine.mixFamily = (mode & MIX_STEREO) ? &stereoFamily : &monoFamily;
    if (engine.mmxPresent == 1 && (engine.mixOptions & MIX_STEREO)) {
        mode = static_cast<uint8_t>((mode | MODE_MMX | MIX_STEREO) & ~MODE_WIDE_ACCUM);
        engine.mixFamily = &packedFamily;
    }
    engine.mixerMode = mode;
    ResetEcho();
    BuildMixTables(engine.mixOptions & MIX_UNSIGNED8);
    RecomputeTickLength();
    std::memset(engine.ringBuffer, (engine.mixOptions & MIX_UNSIGNED8) ? 0x80 : 0, RING_SILENCE_BYTES);
    StoreRelaxed(engine.outputRunning, 1);
    return ENGINE_OK;
}

int StopMixer()
{
    if (LoadRelaxed(engine.outputRunning) != 1)
        return ERR_BUSY;
    StoreRelaxed(engine.outputRunning, 0);
    return ENGINE_OK;
}

}  // namespace tessel
