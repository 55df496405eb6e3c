/*
 * Gives the effect tests a playable sample, an instrument entered straight into the song table,
 * and a fixture that starts the engine before a test and shuts it down after it. TestSample owns
 * its data block, so it has to outlive the voices that play it. AddTestInstrument takes its blocks
 * from the engine's hooks instead.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tessel/engine.h"

// A stand-alone sample built in code, with its data block and tail.
struct TestSample {
    tessel::SampleRecord record{};
    std::vector<uint8_t> data;

    // The block holds length + tail values, at two bytes each for 16-bit: 65536 with the default
    // tail gives 65,567 values in 131,134 zeroed bytes.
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
        // The record points into this object's own vector, so a copied TestSample would still
        // refer to the original's block.
        record.data = data.data();
        if (flags & tessel::SAMPLE_LOOP) record.loopEnd = length;
    }
};

// An instrument with one sample in `slot` of the song, allocated through the
// hooks as a loader would (ReleaseSong frees it once a song is loaded).
inline tessel::InstrumentRecord* AddTestInstrument(unsigned slot, uint32_t length,
                                                   uint8_t sampleFlags, uint8_t volume)
{
    using namespace tessel;
    uint32_t size = INSTRUMENT_HEADER_SIZE + SAMPLE_RECORD_SIZE;
    auto* instrument = static_cast<InstrumentRecord*>(engine.hooks.allocate(size));
    std::memset(static_cast<void*>(instrument), 0, size);
    std::memcpy(instrument->magic, "INST", 4);
    instrument->recordSize = 222 + 64;
    instrument->slot = static_cast<uint8_t>(slot);
    instrument->sampleCount = 1;
    SampleRecord* sample = InstrumentSample(instrument, 0);
    std::memcpy(sample->magic, "SAMP", 4);
    sample->length = length;
    sample->flags = sampleFlags;
    if (sampleFlags & SAMPLE_LOOP) sample->loopEnd = length;
    sample->defaultVolume = volume;
    sample->defaultPan = 12;
    sample->c5Speed = 8363;
    auto* data = static_cast<uint8_t*>(engine.hooks.allocate(length + 31));
    // A rising ramp of signed values that repeats every 256: k = 0 gives -128, 128 gives 0, 255
    // gives 127.
    for (uint32_t k = 0; k < length + 31; ++k) data[k] = static_cast<uint8_t>((k & 255) - 128);
    sample->data = data;
    engine.song.instrumentTable[slot] = instrument;
    return instrument;
}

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
