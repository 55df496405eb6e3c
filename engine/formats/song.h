// Freeing the song model's tables, shared by ReleaseSong and a failed load.
#pragma once

#include "tessel/engine.h"

namespace tessel {

// Frees an instrument record and the data of each of its samples.
void FreeInstrument(InstrumentRecord* instrument);

// Frees every pattern block and every "INST" record with its sample data, and
// clears their table entries. Records without the magic are left alone.
void FreeSongTables();

}  // namespace tessel
