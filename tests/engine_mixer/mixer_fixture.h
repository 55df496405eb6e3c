// A fresh engine with its work buffers for every mixer test, and small voices
// built in code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "mixer/mixer.h"
#include "tessel/engine.h"

namespace tessel {

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the mixer for `options` with the packed family or without it; the
    // packed family gathers with byte shuffles when `shuffle` is set.
    void Start(uint32_t options, bool packed = false, bool shuffle = false);
    // A voice playing `data` (8-bit values unless sixteenBit) at full settings.
    VoiceRecord& Voice(int slot, const void* data, uint32_t end, uint16_t step = 256,
                       uint8_t flags = 0);
    // The 16-bit output sample at a frame and channel of the ring.
    int16_t Sample16(uint32_t frame, uint32_t channel, uint32_t channels = 2) const;

    // The engine's own work buffers.
    std::span<uint8_t> mix, ring;
};

}  // namespace tessel
