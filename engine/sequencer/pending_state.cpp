// Temporary stand-in until the engine state arrives from the foundation branch:
// the object only. Removed at the merge.
#include "tessel/engine.h"

namespace tessel {

EngineState engine;

}  // namespace tessel
