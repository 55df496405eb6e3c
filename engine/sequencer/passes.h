// The per-tick passes that live outside the sequencer proper; SequencerTick runs
// them in this order after its effect and envelope passes.
#pragma once

namespace tessel {

// Steps the music and effects volume fades and refreshes every voice's groupVolume.
void RunFadeStep();

// Hands the buffer half that playback left to the stream callback, for every
// streamed effect voice.
void RefillStreams();

}  // namespace tessel
