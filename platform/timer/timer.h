// A periodic timer with 1 ms resolution whose callback runs on a thread of its own,
// as the output drivers expect of the system's multimedia timer.
#pragma once

#include <cstdint>

namespace tessel::platform {

struct PeriodicTimer;

using TimerCallback = void (*)(void* user);

// Starts calling `callback(user)` every `periodMs` milliseconds (at least 1) on
// a new thread. Returns null when the thread cannot be started.
PeriodicTimer* StartPeriodicTimer(uint32_t periodMs, TimerCallback callback, void* user);

// Stops the timer and waits until a callback that is running has returned;
// after this no callback runs. A null timer is ignored.
void StopPeriodicTimer(PeriodicTimer* timer);

// For tests that drive the periods themselves: while manual timers are on, a
// started timer runs no thread and calls back only through FirePeriodicTimer.
void SetManualTimers(bool manual);
void FirePeriodicTimer(PeriodicTimer* timer);

}  // namespace tessel::platform
