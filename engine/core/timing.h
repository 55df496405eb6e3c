// The length of a sequencer tick in output frames.
#pragma once

#include <cstdint>

namespace tessel {

// Tracker timing (rowPatterns): rate * 5 / (2 * tempo), a tick of 2.5 / tempo
// seconds. Event timing: rate * 60 / (tempo * speed), tempo in beats per minute and
// speed in ticks per beat. Kept within 1..65535: a zero tempo or speed, or a
// product too small for 16 bits, gives the longest tick instead of a wrapped one.
uint16_t TickLength(uint32_t rate, uint32_t tempo, uint32_t speed, bool rowPatterns);

// Recomputes engine.samplesPerTick from mixRate, the player's tempo and speed and
// the song's timing flag.
void UpdateTickLength();

}  // namespace tessel
