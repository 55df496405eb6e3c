// Declarations of engine calls whose branches have not landed yet (defined by
// pending_output.cpp and pending_effects.cpp); removed with them at the merge,
// when the engine's header declares the calls.
#pragma once

#include "tessel/engine.h"

namespace tessel {

VoiceRecord* PlayEffectSample(uint32_t voice, SampleRecord* sample, uint32_t rate,
                              uint32_t volume, uint32_t pan, uint32_t protect);
int StopEffect(VoiceRecord* handle);
uint32_t SaveModule(void* stream, uint32_t flags, uint32_t memoryLength);
uint32_t SaveSampleFile(SampleRecord* sample, void* stream, uint32_t flags,
                        uint32_t memoryLength);
int FreeSampleFile(SampleRecord* sample);
int ProbeOutputDriver(uint32_t kind, uint32_t unused);
int OpenOutput(void* window, uint32_t options, uint32_t latency);
int CloseOutput();
int PlayCdTrack(uint32_t track);

}  // namespace tessel
