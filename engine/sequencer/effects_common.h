// Pitch-slide helpers shared by the effect handlers and the Extended sub-handlers.
#pragma once

#include "tessel/engine.h"

namespace tessel {

// Moves the period by `amount` toward `limit`, stopping at it. A period already past
// the limit makes the room wrap to a large value, and the slide is then not held.
uint16_t SlideDown(uint16_t period, uint16_t limit, unsigned amount);
uint16_t SlideUp(uint16_t period, uint16_t limit, unsigned amount);

// The linear period of the voice's pitch moved by `amigaPeriods` of the Amiga
// period the same pitch has (positive is lower), within the song's limits.
uint16_t AmigaSlidLinearPeriod(VoiceRecord* voice, int amigaPeriods);
// The Amiga period of the voice's sample played at a linear period, and back.
double AmigaPeriodOf(const VoiceRecord* voice, uint16_t linear);
uint16_t LinearPeriodOf(const VoiceRecord* voice, double amiga);

// Stores a slid period as the voice's new base pitch and plays it; its bits past
// 16 go to the voice's tracker record.
void SetSlidPeriod(VoiceRecord* voice, uint32_t period);

// The voice's period with the bits a wide slide carried past 16.
uint32_t WidePeriod(const VoiceRecord* voice);
// The voice's period slid by `amount` higher in pitch (a smaller period) or
// lower, within the song's limits or, with PLAY_WIDE_PERIODS, past 16 bits.
uint32_t PitchRaised(const VoiceRecord* voice, unsigned amount);
uint32_t PitchLowered(const VoiceRecord* voice, unsigned amount);

}  // namespace tessel
