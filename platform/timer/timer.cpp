/*
 * Gives each started timer a thread that waits on a condition variable until the next deadline and
 * then calls back. StartPeriodicTimer hands the timer to RunTimer; StopPeriodicTimer sets stopping
 * under the mutex, wakes the thread, joins it and frees the timer. A manual timer has no thread
 * and is driven by FirePeriodicTimer on the caller's own thread.
 */
#include "timer/timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace tessel::platform {

struct PeriodicTimer {
    TimerCallback callback = nullptr;
    void* user = nullptr;
    bool manual = false;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
};

namespace {

std::atomic<bool> manualTimers{false};

void RunTimer(PeriodicTimer* timer, std::chrono::milliseconds period, TimerCallback callback,
              void* user)
{
    // Deadlines advance by whole periods from the start, so a slow callback does
    // not make the timer drift; missed periods are skipped, not queued.
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock<std::mutex> lock(timer->mutex);
    while (!timer->stopping) {
        if (timer->wake.wait_until(lock, next, [timer] { return timer->stopping; }))
            break;
        // The mutex is free during the callback, so StopPeriodicTimer can set stopping meanwhile;
        // the loop then ends without another call.
        lock.unlock();
        callback(user);
        lock.lock();
        auto now = std::chrono::steady_clock::now();
        next += period;
        // A late thread skips to the first deadline after now: with period 10, next 30 and now 47
        // it gets 47 + 10 - 7 = 50.
        if (next < now)
            next = now + period - (now - next) % period;
    }
}

}  // namespace

PeriodicTimer* StartPeriodicTimer(uint32_t periodMs, TimerCallback callback, void* user)
{
    if (!callback)
        return nullptr;
    auto* timer = new (std::nothrow) PeriodicTimer;
    if (!timer)
        return nullptr;
    timer->callback = callback;
    timer->user = user;
    // The mode is read once, here; a later SetManualTimers leaves this timer as it is.
    if (manualTimers.load()) {
        timer->manual = true;
        return timer;
    }
    std::chrono::milliseconds period(periodMs ? periodMs : 1);
    try {
        timer->thread = std::thread(RunTimer, timer, period, callback, user);
    } catch (...) {
        delete timer;
        return nullptr;
    }
    return timer;
}

void StopPeriodicTimer(PeriodicTimer* timer)
{
    if (!timer)
        return;
    if (timer->manual) {
        delete timer;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(timer->mutex);
        timer->stopping = true;
    }
    timer->wake.notify_all();
    // The thread uses the timer's mutex until it returns, so the delete has to wait for the join.
    timer->thread.join();
    delete timer;
}

void SetManualTimers(bool manual)
{
    manualTimers.store(manual);
}

void FirePeriodicTimer(PeriodicTimer* timer)
{
    if (timer && timer->manual)
        timer->callback(timer->user);
}

}  // namespace tessel::platform
