// Freeing the song model's tables, shared by ReleaseSong and a failed load.
#pragma once

#include "tessel/engine.h"

namespace tessel {

// Frees an instrument record and the data of each of its samples, once no
// table entry, voice or render can still reach them. The music voices stop:
// only a load or a release frees records.
void FreeInstrument(InstrumentRecord* instrument);

// Frees every pattern block and every "INST" record with its sample data, and
// clears their table entries, as FreeInstrument does. Records without the
// magic are left alone.
void FreeSongTables();

}  // namespace tessel
