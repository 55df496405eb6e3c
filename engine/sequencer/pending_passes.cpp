// Temporary stand-in until the fade step (foundation branch) and the stream refill
// (effects branch) arrive: links only, does nothing. Removed at the merge.
#include "sequencer/passes.h"

namespace tessel {

void RunFadeStep() {}
void RefillStreams() {}

}  // namespace tessel
