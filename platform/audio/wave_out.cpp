/*
 * Keeps the installed wave-output backend in one pointer; null means SDL, so SetWaveOutBackend
 * returns the effective backend, never null.
 */
#include "audio/wave_out.h"

namespace tessel::platform {
namespace {
const WaveOutBackend* current = nullptr;
}

const WaveOutBackend* CurrentWaveOut()
{
    return current ? current : SdlWaveOut();
}

const WaveOutBackend* SetWaveOutBackend(const WaveOutBackend* backend)
{
    const WaveOutBackend* previous = CurrentWaveOut();
    current = backend;
    return previous;
}

}  // namespace tessel::platform
