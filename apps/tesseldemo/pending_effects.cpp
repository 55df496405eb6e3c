// Stands in for the sound-effect calls and the AM and AS writers until that
// branch lands: links only. Every call refuses: no voice, nothing saved.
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

}  // namespace tessel
