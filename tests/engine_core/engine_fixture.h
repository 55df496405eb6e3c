// The fixture every engine suite shares (the engine is one global object).
#pragma once

#include <gtest/gtest.h>

#include "tessel/engine.h"

// Every test starts from a freshly initialised engine and shuts it down after.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(tessel::InitEngine(), tessel::ENGINE_OK); }
    void TearDown() override
    {
        tessel::engine.outputRunning = 0;
        tessel::engine.playing = 0;
        tessel::ReleaseSong();
        tessel::ShutdownEngine();
    }
};
