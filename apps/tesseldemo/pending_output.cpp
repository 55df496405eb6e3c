// Stands in for the output drivers and CD audio until that branch lands:
// links only. There is never a driver, so the player runs without sound.
#include "pending_engine.h"

namespace tessel {

int ProbeOutputDriver(uint32_t, uint32_t) { return ERR_NO_DRIVER; }
int OpenOutput(void*, uint32_t, uint32_t) { return ERR_NO_DRIVER; }
int CloseOutput() { return ENGINE_OK; }
int PlayCdTrack(uint32_t) { return ERR_NO_DRIVER; }

}  // namespace tessel
