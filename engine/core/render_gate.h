// The meeting point of the render passes and the calls that free what voices
// play. A render marks itself on entry; a release first stops its voices, then
// waits out any render that may have seen them playing.
#pragma once

#include "tessel/engine.h"

namespace tessel {

// Around every render pass (timer thread, or the caller of an offline render).
// The calls below wait for a render to end: never make them from inside one
// (the stream callback).
void EnterRender();
void LeaveRender();

// Stops every voice that `stops` picks (the context is passed through), and
// returns once no render that may have read one of them playing still runs.
// Twice over: a render under way when the voices were first stopped may start
// one of them again (a note its tick had already read), and the next render
// may still mix it. Nothing in a render starts a voice that was stopped before
// the render began, so after the second round the data may be freed.
// Hands everything the application's thread wrote so far (a song just loaded,
// a reset position) to the renders: returns once every render still running
// has ended, so that each later one sees it all.
void PublishToRenders();

// For a voice the application's thread has just stopped and is about to set up
// again: returns once no render that may have seen it playing still runs, so
// nothing mixes it while its fields change. From inside a render (the stream
// callback) nothing runs beside the caller, and it returns at once.
void WaitOutRenders();

void StopVoicesAndWait(bool (*stops)(const VoiceRecord& voice, unsigned slot, const void* context),
                       const void* context);

}  // namespace tessel
