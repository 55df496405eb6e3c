#include "signals/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace tessel::platform {

namespace {

constexpr int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// Lock-free, so the handler may touch it.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int number)
{
    int expected = 0;
    if (!caught.compare_exchange_strong(expected, number)) {
        // Asked again while stopping: the user means it.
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

}  // namespace tessel::platform
