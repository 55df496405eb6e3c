// One track of an audio CD through the platform's CD device. The device is
// opened by the first call and stays open; a failed command closes it.
#include "cd/cd.h"
#include "core/render_gate.h"
#include "tessel/engine.h"

namespace tessel {

int PlayCdTrack(uint32_t track)
{
    // The device is the application's thread's, and its commands block.
    if (InsideRender())
        return ERR_BUSY;
    const platform::CdBackend* cd = platform::CurrentCd();
    uint32_t& device = engine.output.cdDevice;
    if (device == 0) {
        uint32_t opened = 0;
        const int result = cd->open(&opened);
        if (result != platform::CD_OK)
            return result;
        device = opened;
    }
    uint32_t start = 0;
    uint32_t length = 0;
    int result = cd->setTimeFormatMs(device);
    if (result == platform::CD_OK)
        result = cd->trackStart(device, track, &start);
    if (result == platform::CD_OK)
        result = cd->trackLength(device, track, &length);
    if (result == platform::CD_OK)
        result = cd->play(device, start, start + length);
    if (result != platform::CD_OK && cd->close(device) == platform::CD_OK)
        device = 0;
    return result;
}

}  // namespace tessel
