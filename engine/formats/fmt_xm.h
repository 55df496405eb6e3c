// The XM reader's pitch rule, shared with its tests.
#pragma once

#include <cstdint>

namespace tessel {

// C5 speed of a sample from its relative note and finetune: between the speeds of
// the semitones below and above, relative notes clamped to what the table holds.
uint32_t XmC5Speed(int relativeNote, int finetune);

// The same as the XM trackers tune it: 8363 Hz times 2 to the power of the relative
// note plus half the finetune in 64ths of a semitone, over twelve; to the nearest hertz.
uint32_t XmExactC5Speed(int relativeNote, int finetune);

}  // namespace tessel
