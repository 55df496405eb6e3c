// The DirectSound driver's timer period, exposed so that a test can drive the
// periods itself.
#pragma once

namespace tessel {

void DirectSoundPeriod(void* unused);

}  // namespace tessel
