// Stands in for the sequencer until it is merged: the least definition that
// links. It advances nothing; no test relies on it.
#include "tessel/engine.h"

namespace tessel {

void SequencerTick() {}

}  // namespace tessel
