// The per-tick passes that live outside the sequencer proper; SequencerTick runs
// them in this order after its effect and envelope passes.
#pragma once

namespace tessel {

// Steps the music and effects volume fades and refreshes the groupVolume of
// every voice the mixer may take.
void RunFadeStep();
// The fades' step alone, for ticks that only move the song on.
void StepVolumeFades();

// Set on a thread whose ticks only move the song on (the length walk): they
// skip the envelopes and the voices' gains, which only what is heard needs.
extern thread_local bool ticksWithoutSound;

// Hands the buffer half that playback left to the stream callback, for every
// streamed effect voice.
void RefillStreams();

}  // namespace tessel
