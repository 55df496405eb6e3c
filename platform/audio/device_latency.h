// The latency the application plays at, which sizes the device's own buffer:
// the played position and the cursors move a whole device buffer at a time,
// so those steps must stay well inside the latency, or the device takes bytes
// before the first render has written them.
#pragma once

#include <cstdint>

namespace tessel::platform {

// Takes effect at the next device open; 40 ms until set.
void SetDeviceLatency(uint32_t milliseconds);

// Frames the device takes at a time at `rate`: a power of two no larger than a
// quarter of the latency, but not below a millisecond's worth (where timed
// drivers would round their wait down to nothing) and at most 4,096.
uint32_t DeviceFrames(uint32_t rate);

}  // namespace tessel::platform
