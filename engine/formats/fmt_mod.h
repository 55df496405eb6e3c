// What the MOD reader exposes beside LoadMod: its period search.
#pragma once

namespace tessel {

// Note byte (index + 1) of a 12-bit MOD period: 0 for no period, 12 for 4095.
unsigned ModPeriodToNote(unsigned period);

}  // namespace tessel
