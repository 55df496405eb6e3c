// The sequencer's steps, shared by its files: the tick, row and event reading, the
// sample start, the effect and envelope passes.
#pragma once

#include "sequencer/pitch.h"
#include "tessel/engine.h"

namespace tessel {

// ---- positions

// Number of the tick within the row: 0 on the tick that read the row. A fine
// pattern delay's ticks come after the speed's.
inline uint8_t RowTick()
{
    const PlayerState& player = engine.player;
    return static_cast<uint8_t>(player.speed + player.extraTicks - player.tickCountdown);
}

// The music voices in use: slots effectVoiceCount .. effectVoiceCount + channels - 1.
unsigned MusicChannelCount();
inline VoiceRecord* MusicVoice(unsigned channel)
{
    return &engine.voices[engine.effectVoiceCount + channel];
}

// Moves to the next playable order, restarting or stopping the song at its end.
// Returns false when the song stopped.
bool NextOrder();
// The length of a tick at an STM tempo byte, in frames of the mixing rate with
// a 32-bit fraction.
uint64_t St2TickLength(uint8_t tempo);
void ReadRow();
// The voice's note delay has come: the cell it held back is read now.
void ReadDelayedCell(VoiceRecord* voice);
// Reads the current order's pattern again from its top; the next row time reads
// the row nextStartRow names.
void ReenterPattern();
// PTM loops against the row's break and jumps: a loop that went back on the row
// holds a break of it, and a jump that comes after the loop plays instead.
bool BreakHeldByLoop();
void JumpOverRowLoop();
void RunRowStep();
// What a tick runs after its song step: the effects, the tick's length, the
// envelopes, fades and streams.
void RunTickPasses();
// Lengthens the row by the ticks its first tick's commands asked for.
void ExtendRow();
void RunEventStep();
void ReadEventGroup();

// ---- sample start

enum TriggerVariant { TRIGGER_ROW, TRIGGER_EVENT, TRIGGER_DELAYED };

// The sample the voice's instrument maps its note to, or null; the sample number
// goes to *index.
SampleRecord* FindNoteSample(const VoiceRecord* voice, unsigned* index);
void ResetEnvelopes(VoiceRecord* voice);
void TriggerSample(VoiceRecord* voice, TriggerVariant variant);

// ---- per-tick passes

void RunEffects();
void RunEnvelopes();

// Effect handlers, one per effect number, and the sub-handlers of Extended.
using EffectHandler = void (*)(VoiceRecord* voice);
extern const EffectHandler effectHandlers[EFFECT_COMMAND_COUNT];
extern const EffectHandler extendedHandlers[16];

// Ends a one-shot effect for the rest of the row.
inline void ClearEffect(VoiceRecord* voice)
{
    voice->effectCommand = 0;
    voice->effectParam = 0;
}

}  // namespace tessel
