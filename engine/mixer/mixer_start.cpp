// Mixer start and stop: the mode, the routine family and the tables are fixed
// here once, so rendering never tests the output mode per sample.
#include <cstring>

#include "core/atomics.h"
#include "core/render_gate.h"
#include "cpu/cpu.h"
#include "core/timing.h"
#include "mixer/mixer.h"

namespace tessel {

constexpr uint32_t RING_SILENCE_BYTES = 176400;

namespace {

int BeginMixer(uint32_t options, bool fillRing)
{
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
        engine.mixFamily = platform::CpuHasSsse3() ? &packedShuffleFamily : &packedFamily;
    }
    engine.mixerMode = mode;
    ResetEcho();
    // Only the wide families and their echo read the tables.
    if (mode & MODE_WIDE_ACCUM)
        BuildMixTables(engine.mixOptions & MIX_UNSIGNED8);
    UpdateTickLength();
    if (fillRing)
        std::memset(engine.ringBuffer, (engine.mixOptions & MIX_UNSIGNED8) ? 0x80 : 0, RING_SILENCE_BYTES);
    engine.mixer.musicFrames = 0;
    engine.mixer.effectsFrames = 0;
    engine.mixer.songEnded = 0;
    StoreRelaxed(engine.outputRunning, 1);
    return ENGINE_OK;
}

}  // namespace

int StartMixer(void* window, uint32_t options, uint32_t latency)
{
    (void)window;
    (void)latency;
    return BeginMixer(options, true);
}

int StartMixerWithoutRing(uint32_t options) { return BeginMixer(options, false); }

// Not from inside a render (the stream callback): the render goes on with the
// mixer it started with, and everything that outputRunning guards stays refused.
int StopMixer()
{
    if (InsideRender() || LoadRelaxed(engine.outputRunning) != 1)
        return ERR_BUSY;
    StoreRelaxed(engine.outputRunning, 0);
    return ENGINE_OK;
}

}  // namespace tessel
