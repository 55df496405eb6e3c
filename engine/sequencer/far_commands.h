// FAR's own commands in the tracker profile (far_commands.cpp).
#pragma once

#include "tessel/engine.h"

namespace tessel {

// The parameter bit of a vibrato that goes on through the rows after it; and
// of a tone portamento or vibrato carried on to a row without it, as the row's
// second command.
constexpr uint8_t FAR_VIBRATO_SUSTAINED = 0x10;
constexpr uint8_t FAR_CARRIED = 0x20;

void FarTonePortamentoHandler(VoiceRecord* voice);
void FarVibratoHandler(VoiceRecord* voice);
void FarVibratoDepthHandler(VoiceRecord* voice);
void FarVolumeSlideHandler(VoiceRecord* voice);

// No vibrato, slide or memory: a song's start.
void ResetFarCommands(TrackerVoice& tracker);
// A row is read: an unfinished tone portamento, or else a sustained vibrato,
// goes on as the row's second command.
void StartFarRow(TrackerVoice& tracker);
// A note starts: the portamento and vibrato stop, the wave starts again.
void StartFarNote(TrackerVoice& tracker);

}  // namespace tessel
