/*
 * Checks that a periodic timer calls back repeatedly, falls silent once stopped, and refuses a
 * null callback. The counter is atomic because callbacks arrive while the test thread polls it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "timer/timer.h"

namespace {

void Count(void* user)
{
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

TEST(PeriodicTimer, CallsBackUntilStoppedAndNeverAfter)
{
    std::atomic<int> calls{0};
    auto* timer = tessel::platform::StartPeriodicTimer(2, Count, &calls);
    ASSERT_NE(timer, nullptr);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (calls.load() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tessel::platform::StopPeriodicTimer(timer);
    // Read after the stop has returned, so a callback arriving later would change the count
    // compared below.
    int atStop = calls.load();
    EXPECT_GE(atStop, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), atStop);
}

TEST(PeriodicTimer, RefusesANullCallback)
{
    EXPECT_EQ(tessel::platform::StartPeriodicTimer(10, nullptr, nullptr), nullptr);
    // Stopping the null result of a refused start must be harmless.
    tessel::platform::StopPeriodicTimer(nullptr);
}

}  // namespace
