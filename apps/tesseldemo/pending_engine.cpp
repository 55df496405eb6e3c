// Stands in for the output drivers and the sound-effect calls of other
// branches until they land: links only. Every call refuses (no driver, no
// voice, nothing saved), so nothing here makes a feature look done.
#include "pending_engine.h"

namespace tessel {

VoiceRecord* PlayEffectSample(uint32_t, SampleRecord*, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return nullptr;
}
int StopEffect(VoiceRecord*) { return ERR_BAD_ARGUMENT; }
uint32_t SaveModule(void*, uint32_t, uint32_t) { return 0; }
uint32_t SaveSampleFile(SampleRecord*, void*, uint32_t, uint32_t) { return 0; }
int FreeSampleFile(SampleRecord*) { return ERR_BAD_ARGUMENT; }
int ProbeOutputDriver(uint32_t, uint32_t) { return ERR_NO_DRIVER; }
int OpenOutput(void*, uint32_t, uint32_t) { return ERR_NO_DRIVER; }
int CloseOutput() { return ENGINE_OK; }
int PlayCdTrack(uint32_t) { return ERR_NO_DRIVER; }

}  // namespace tessel
