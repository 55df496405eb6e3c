// Offline rendering: the mixer started without a device or timer, rendering
// into the caller's buffer with the two passes the output callback runs.
#include "core/atomics.h"
#include "core/render_gate.h"
#include "mixer/mixer.h"
#include "tessel/engine.h"

namespace tessel {

// Nothing in the mixer depends on the rate but the steps and tick lengths it
// computes from it, so a render without a device runs at the rate asked. (The
// live ring stops at 44,100 Hz; here there is none.)
constexpr uint32_t LOWEST_OFFLINE_RATE = 8000;
constexpr uint32_t HIGHEST_OFFLINE_RATE = 96000;

int StartOfflineRender(uint32_t options, uint32_t rate)
{
    if (LoadRelaxed(engine.outputRunning) == 1)
        return ERR_BUSY;
    if (rate < LOWEST_OFFLINE_RATE || rate > HIGHEST_OFFLINE_RATE)
        return ERR_BAD_ARGUMENT;
    engine.mixRate = rate;
    // The render's first frame starts a tick, whatever an earlier render left
    // of its last one: each render of a song is the same from its first row.
    engine.samplesToTick = 0;
    engine.trackerSong.tickRest = 0;
    // The active options as the output open sets them: 8-bit output is unsigned.
    uint32_t active = options & (MIX_INTERPOLATE | MIX_STEREO | MIX_16BIT);
    if (!(active & MIX_16BIT))
        active |= MIX_UNSIGNED8;
    const int result = StartMixerWithoutRing(active);
    if (result == ENGINE_OK)
        StoreRelaxed(engine.musicSynced, 1);
    return result;
}

int RenderOffline(uint8_t* buffer, uint32_t frames)
{
    if (buffer == nullptr)
        return ERR_BAD_ARGUMENT;
    if (InsideRender() || LoadRelaxed(engine.outputRunning) != 1)
        return ERR_BUSY;
    RenderMusic(buffer, frames);
    RenderEffects(buffer, frames);
    return ENGINE_OK;
}

int StopOfflineRender() { return StopMixer(); }

}  // namespace tessel
