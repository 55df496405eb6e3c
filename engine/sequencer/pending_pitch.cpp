// Temporary stand-in until the pitch code and its tables arrive from the foundation
// branch: links only, computes nothing. Removed at the merge.
#include "sequencer/sequencer.h"

namespace tessel {

uint16_t NoteToPeriod(VoiceRecord*, unsigned) { return 0; }
void UpdateStep(VoiceRecord*, uint32_t) {}
const uint16_t semitoneRatio[16] = {};
const uint16_t finetuneRatio[16] = {};
const int16_t vibratoWaveforms[3][64] = {};

}  // namespace tessel
