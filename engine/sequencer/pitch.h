// The constant pitch tables shared by the pitch calls and the effect handlers.
#pragma once

#include <cstdint>

#include "tessel/engine.h"

namespace tessel {

// The sample of the voice's instrument that plays `note` (0..119), or null; its
// number within the instrument goes to `index` when given.
SampleRecord* SampleForNote(const VoiceRecord* voice, unsigned note, unsigned* index = nullptr);

// Amiga-mode period of note 0..119 for a sample at 8363 Hz (16 times the
// classic period; 65280 for the notes too low to reach).
extern const uint16_t periodTable[120];
// The MOD trackers' periods of notes 36..95, longest first: the table a MOD's
// pattern periods come from, up to 6 cents off the equal-tempered periods of
// periodTable.
constexpr unsigned MOD_FIRST_NOTE = 36;
extern const uint16_t modNotePeriods[60];
// Linear-mode divisor 32768 * 2^(i/768); entry 768 is 65280 so it fits 16 bits.
extern const uint16_t linearTable[769];
// Arpeggio ratio 32768 * 2^(-n/12) for n semitones.
extern const uint16_t semitoneRatio[16];
// Finetune ratio: entries 0..7 are +0..+7 eighths of a semitone, 8..15 are -8..-1.
extern const uint16_t finetuneRatio[16];
// Sine, ramp down and square over 64 positions; waveform 3 plays as 0.
extern const int16_t vibratoWaveforms[3][64];

}  // namespace tessel
