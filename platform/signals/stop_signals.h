// The signals that ask a program to stop (SIGTERM, SIGINT, SIGHUP), turned
// into a request the program reads at its own pace, so it can close its
// output, save its settings and remove a half-written file first.
//
// Call CatchStopSignals before any library that looks at these signals starts:
// the audio library installs handlers of its own only where a signal still has
// its default action, so ours stay in place. Blocking calls are interrupted
// (no automatic restart), so a wait for a device or a FIFO ends too. A second
// signal while the program is stopping ends it at once, removing first the
// half-written files named to RemoveOnForcedStop (some senders, such as a
// timeout that signals the process and then its group, deliver one request twice).
#pragma once

namespace tessel::platform {

void CatchStopSignals();

// The signal that asked for the stop; 0 while none has.
int StopSignal();
inline bool StopRequested() { return StopSignal() != 0; }

// Ends the program as the caught signal would have, so whoever started it sees
// how it ended. Returns only when no stop was requested.
void ExitForStop();

// A file the forced end of a second signal removes; a handle for ForgetOnForcedStop,
// or -1 when every place is taken (then the file is only removed by the program's
// own clean-up).
int RemoveOnForcedStop(const char* path);
void ForgetOnForcedStop(int handle);

}  // namespace tessel::platform
