// The meeting point of the render passes and the calls that free what voices
// play. A render marks itself on entry; a release first stops its voices, then
// waits out any render that may have seen them playing.
#pragma once

#include "tessel/engine.h"

namespace tessel {

// Around every render pass (timer thread, or the caller of an offline render).
void EnterRender();
void LeaveRender();

// True on the thread of a render pass while it runs: the stream callback is
// called from inside one. Calls that would free what that render still reads,
// or reconfigure it, refuse there.
bool InsideRender();

// Hands everything the application's thread wrote so far (a song just loaded,
// a reset position, a voice about to be set up again) to the renders: returns
// once every render still running has ended, so that each later one sees it
// all and none still mixes a voice stopped before the call. From inside a
// render nothing runs beside the caller, so it returns at once.
void PublishToRenders();

// Stops every voice that `stops` picks (the context is passed through), and
// returns once no render that may have read one of them playing still runs.
// Twice over: a render under way when the voices were first stopped may start
// one of them again (a note its tick had already read), and the next render
// may still mix it. Nothing in a render starts a voice that was stopped before
// the render began, so after the second round the data may be freed.
void StopVoicesAndWait(bool (*stops)(const VoiceRecord& voice, unsigned slot, const void* context),
                       const void* context);

}  // namespace tessel
