// Temporary stand-in until the stream refill (effects branch) arrives: links
// only, does nothing. Removed at the merge.
#include "sequencer/passes.h"

namespace tessel {

void RefillStreams() {}

}  // namespace tessel
