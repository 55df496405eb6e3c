// Stands in for the engine state object of the core until it is merged: the
// least definition that links.
#include "tessel/engine.h"

namespace tessel {

EngineState engine;

}  // namespace tessel
