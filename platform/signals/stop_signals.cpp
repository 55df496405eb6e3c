#include "signals/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace tessel::platform {

namespace {

constexpr int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// Lock-free, so the handler may touch it.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Paths the handler may read: a place is in use while its flag is set, and its
// bytes are written only while the flag is clear.
constexpr int CLEANUP_PLACES = 8;
char cleanupPaths[CLEANUP_PLACES][PATH_MAX];
std::atomic<bool> cleanupInUse[CLEANUP_PLACES];
std::atomic<bool> cleanupClaimed[CLEANUP_PLACES];
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int number)
{
    int expected = 0;
    if (!caught.compare_exchange_strong(expected, number)) {
        // Asked again while stopping: the user means it. unlink is safe here.
        for (int place = 0; place < CLEANUP_PLACES; ++place)
            if (cleanupInUse[place].load(std::memory_order_acquire))
                unlink(cleanupPaths[place]);
        signal(number, SIG_DFL);
        raise(number);
    }
}

}  // namespace

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int number : STOP_SIGNALS) {
        // A signal the caller was started with ignored (nohup) stays ignored.
        struct sigaction old {};
        if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
}

int StopSignal() { return caught.load(std::memory_order_relaxed); }

void ExitForStop()
{
    const int number = StopSignal();
    if (number == 0)
        return;
    signal(number, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(number);
    _exit(128 + number);
}

int RemoveOnForcedStop(const char* path)
{
    if (std::strlen(path) >= PATH_MAX)
        return -1;
    for (int place = 0; place < CLEANUP_PLACES; ++place) {
        bool free = false;
        if (!cleanupClaimed[place].compare_exchange_strong(free, true))
            continue;
        std::strcpy(cleanupPaths[place], path);
        cleanupInUse[place].store(true, std::memory_order_release);
        return place;
    }
    return -1;
}

void ForgetOnForcedStop(int handle)
{
    if (handle < 0 || handle >= CLEANUP_PLACES)
        return;
    cleanupInUse[handle].store(false, std::memory_order_release);
    cleanupClaimed[handle].store(false, std::memory_order_release);
}

}  // namespace tessel::platform
