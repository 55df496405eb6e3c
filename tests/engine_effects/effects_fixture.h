#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tessel/engine.h"

// A stand-alone sample built in code, with its data block and tail.
struct TestSample {
    tessel::SampleRecord record{};
    std::vector<uint8_t> data;

    TestSample(uint32_t length, uint8_t flags, uint8_t loadFlags = 0, uint32_t tail = 31)
        : data(static_cast<size_t>(length + tail) * ((flags & tessel::SAMPLE_16BIT) ? 2 : 1))
    {
        std::memcpy(record.magic, "SAMP", 4);
        record.chunkSize = 56;
        record.length = length;
        record.flags = flags;
        record.loadFlags = loadFlags;
        record.defaultVolume = 50;
        record.defaultPan = 20;
        record.c5Speed = 8363;
        record.data = data.data();
        if (flags & tessel::SAMPLE_LOOP) record.loopEnd = length;
    }
};

class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(tessel::InitEngine(), tessel::ENGINE_OK);
        ASSERT_EQ(tessel::SetEffectVoiceCount(5), 1);
    }
    void TearDown() override { tessel::ShutdownEngine(); }

    static tessel::VoiceRecord* Slot(unsigned n) { return &tessel::engine.voices[n]; }
};
