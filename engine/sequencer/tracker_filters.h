// The tracker profile's resonant filters on the sequencer's side: what a note,
// the filter macros and the filter envelope set in the voice's filter record
// (engine.voiceFilters); the mixer plays it (mixer/voice_filter.cpp).
#pragma once

#include "formats/extras.h"
#include "tessel/engine.h"

namespace tessel {

// Every voice without a filter: cutoff 127, no resonance, macro 0, no history.
void ResetVoiceFilters();

// A note starts on the music voice in `slot`: its instrument's initial cutoff
// and resonance, where it gives them, and its filter envelope; the filter's
// history starts from silence.
void StartVoiceFilter(unsigned slot, const InstrumentExtras* extras);

// The filter envelope's level this tick, 0..16384.
void SetFilterEnvelope(unsigned slot, unsigned level);

void FilterMacroHandler(VoiceRecord* voice);
void FilterMacroSelectHandler(VoiceRecord* voice);

}  // namespace tessel
