// The wave-output driver, opened and closed by the driver frame.
#pragma once

#include <cstdint>

namespace tessel {

// Opens the device for the negotiated format and starts looping the ring:
// ENGINE_OK, ERR_DEVICE, the device's error number for a refused buffer, or
// ERR_BUSY when the mixer does not start (the device is closed again).
int OpenWaveOutput(uint32_t options);
void CloseWaveOutput();

// One timer period; exposed so that a test can drive the periods itself.
void WaveOutputPeriod(void* unused);

}  // namespace tessel
