// Pieces shared by the output drivers: the negotiated format, the ring cursors
// and the timer, and the DirectSound driver's entry points for the frame.
#pragma once

#include <cstdint>

#include "tessel/engine.h"

namespace tessel {

// The driver descriptions shown to the user.
extern const char WAVE_DRIVER_NAME[];
extern const char DIRECTSOUND_DRIVER_NAME[];

// The rate the search starts at for a requested mixing rate: 11,025, 22,050 or
// 44,100 Hz.
uint32_t SnapOutputRate(uint32_t rate);

// Picks the first format the wave device accepts for the options byte and keeps
// it in engine.output.outputFormat; ERR_NO_FORMAT when none is accepted.
int NegotiateFormat(uint32_t options);

// Bytes of the latency in the negotiated format, not rounded.
uint32_t LatencyBytes();

// Sets the active options and rate from the negotiated format and starts the
// mixer; the mixer's result.
int StartMixerForFormat(uint32_t options);

// Both cursors to the latency ahead of the ring's start, on a frame boundary.
void PlaceCursors();

// Before the music (re)starts at the effects cursor: when a late period let the
// device pass that cursor (it lies more than `ahead` bytes past `safe`, the
// first byte the device has not taken), the music would start in bytes already
// played and be heard a whole ring later, so the cursor moves up to `safe`.
void CatchUpBeforeMusicStart(uint32_t safe, uint32_t ahead);

// Restarts music rendering at the effects cursor after a start or a jump.
void SyncMusicCursor();

// Renders one pass from `from` to `to` in the ring (wrapping at bufferLength),
// and copies each rendered byte range to the same offsets of `mirror` unless it
// is null.
void RenderRingSpan(int (*pass)(uint8_t*, uint32_t), uint32_t from, uint32_t to,
                    uint8_t* mirror);

// Renders the music pass up to `musicTarget` and the effects pass up to
// `effectsTarget` from the cursors, mirrored as RenderRingSpan does, and moves
// the cursors there. `handOver` gives the device the ring up to the effects
// target as soon as that is final, before music rendered further ahead.
void RenderPassesTo(uint32_t musicTarget, uint32_t effectsTarget, uint8_t* mirror,
                    void (*handOver)(uint32_t));

// Starts the periodic render timer at half the latency.
void StartRenderTimer(void (*callback)(void*));

// The DirectSound driver: open with the negotiated format (false: everything it
// made is released and the wave output is to be used), and close.
bool OpenDirectSound(void* window, uint32_t options);
void CloseDirectSound();

}  // namespace tessel
