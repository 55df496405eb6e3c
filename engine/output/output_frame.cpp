// The output driver frame: opening negotiates a format and picks DirectSound or
// the wave output; closing stops the timer before the device goes.
#include "audio/device_latency.h"
#include "core/atomics.h"
#include "core/render_gate.h"
#include "output/output.h"
#include "output/wave_driver.h"
#include "timer/timer.h"

namespace tessel {

const char WAVE_DRIVER_NAME[] = "Windows Multimedia output driver 4.0";
const char DIRECTSOUND_DRIVER_NAME[] = "DirectSound output driver v4.0";

namespace {

constexpr uint32_t LATENCY_MIN_MS = 5;
constexpr uint32_t LATENCY_MAX_MS = 995;

}  // namespace

int OpenOutput(void* window, uint32_t options, uint32_t latency)
{
    if (InsideRender() || LoadRelaxed(engine.outputRunning) == 1)
        return ERR_BUSY;
    options &= 0xFF;
    engine.output.outputLatency =
        latency < LATENCY_MIN_MS ? LATENCY_MIN_MS : latency > LATENCY_MAX_MS ? LATENCY_MAX_MS : latency;
    engine.mixOptions = static_cast<uint8_t>(options);
    platform::SetDeviceLatency(engine.output.outputLatency);
    if (NegotiateFormat(options) != ENGINE_OK)
        return ERR_NO_FORMAT;
    if (window != nullptr && engine.output.directSound != nullptr &&
        OpenDirectSound(window, options))
        return ENGINE_OK;
    return OpenWaveOutput(options);
}

int CloseOutput()
{
    // The timer cannot be stopped from its own thread.
    if (InsideRender())
        return ERR_BUSY;
    if (StopMixer() != ENGINE_OK)
        return ENGINE_OK;
    platform::StopPeriodicTimer(engine.output.timerId);
    engine.output.timerId = nullptr;
    if (engine.output.soundObject != nullptr)
        CloseDirectSound();
    else
        CloseWaveOutput();
    engine.driverName = nullptr;
    return ENGINE_OK;
}

}  // namespace tessel
