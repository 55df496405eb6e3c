// Every output test starts from a fresh engine on the fake devices, with timers
// that fire only when the test says so.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fake_devices.h"
#include "tessel/engine.h"

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs one period of whichever driver is open.
    void Fire();
    // Loads a small four-channel song built here and starts it.
    void LoadSong(bool repeat = true);
};

// A four-channel MOD image: `orders` orders of one pattern each, a looped
// 8-bit sample and notes on every fourth row, so that it is never silent;
// with fewer than 64 rows a pattern break ends each pattern after them.
std::vector<uint8_t> BuildSong(unsigned orders, unsigned rows = 64);

// A looping 8-bit stand-alone sample at 22,050 Hz, allocated through the hooks
// as the sample loaders make one, so that FreeSampleFile may free it.
tessel::SampleRecord* NewLoopSample(uint32_t length, uint8_t loadFlags);
