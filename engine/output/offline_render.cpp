// Offline rendering: the mixer started without a device or timer, rendering
// into the caller's buffer with the two passes the output callback runs.
#include "core/atomics.h"
#include "core/render_gate.h"
#include "tessel/engine.h"

namespace tessel {

namespace {

// The rate the output open would settle on: the power-of-two multiple of
// 11,025 Hz whose three quarters the request reaches, never below 11,025.
uint32_t SnapRate(uint32_t rate)
{
    uint32_t snapped = 88200;
    while (snapped > 11025 && rate < snapped - snapped / 4)
        snapped /= 2;
    return snapped;
}

}  // namespace

int StartOfflineRender(uint32_t options, uint32_t rate)
{
    if (LoadRelaxed(engine.outputRunning) == 1)
        return ERR_BUSY;
    if (rate < 4000 || rate > 48000)
        return ERR_BAD_ARGUMENT;
    engine.mixRate = SnapRate(rate);
    // The active options as the output open sets them: 8-bit output is unsigned.
    uint32_t active = options & (MIX_INTERPOLATE | MIX_STEREO | MIX_16BIT);
    if (!(active & MIX_16BIT))
        active |= MIX_UNSIGNED8;
    const int result = StartMixer(nullptr, active, 0);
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
