/*
 * Gives every mixer test a known engine state and builders for small voices. SetUp starts the
 * engine over, Start then opens the mixer without an output window, and Voice fills one slot. The
 * mix and ring spans view the engine's own buffers, so tests read what the passes wrote directly.
 * Tests call SetUp again for each case, so it stops a running mixer first.
 */
#include "mixer_fixture.h"

#include <algorithm>
#include <cstring>

#include "cpu/cpu.h"

namespace tessel {

namespace {
void NoTick() {}
bool Yes() { return true; }
bool No() { return false; }
const platform::CpuBackend plainCpu = {Yes, No};
const platform::CpuBackend shuffleCpu = {Yes, Yes};
}  // namespace

void MixerTest::SetUp()
{
    StopMixer();
    ASSERT_EQ(InitEngine(), ENGINE_OK);
    engine.echo = EchoState{};
    mix = std::span<uint8_t>(engine.mixBuffer, MIX_BUFFER_SIZE);
    ring = std::span<uint8_t>(engine.ringBuffer, RING_BUFFER_SIZE);
    std::fill(ring.begin(), ring.end(), uint8_t{0});
    engine.mixRate = 22050;
    engine.samplesPerTick = 441;
    engine.song.channelCount = 4;
    engine.song.songFlags = SONG_ROW_PATTERNS;
    engine.player.tempo = 125;
    engine.player.speed = 6;
    mixerTick = NoTick;
}

void MixerTest::TearDown()
{
    StopMixer();
    mixerTick = SequencerTick;
    engine.song.channelCount = 0;
    ShutdownEngine();
}

void MixerTest::Start(uint32_t options, bool packed, bool shuffle)
{
    engine.mmxPresent = packed ? 1 : 0;
    platform::SetCpuBackend(shuffle ? &shuffleCpu : &plainCpu);
    const int started = StartMixer(nullptr, options, 40);
    // Cleared before the assertion, which returns on failure, so the fake processor never outlives
    // the start it was chosen for.
    platform::SetCpuBackend(nullptr);
    ASSERT_EQ(started, ENGINE_OK);
}

VoiceRecord& MixerTest::Voice(int slot, const void* data, uint32_t end, uint16_t step, uint8_t flags)
{
    VoiceRecord& voice = engine.voices[slot];
    voice.data = data;
    voice.sampleEnd = end;
    voice.stepInteger = static_cast<uint8_t>(step >> 8);
    // The step is 8.8 and the fraction field is 16 bits wide: 300 (0x12C) gives integer 1 and
    // fraction 0x2C00.
    voice.stepFraction = static_cast<uint16_t>((step & 0xFF) << 8);
    voice.sampleFlags = flags;
    voice.volume = 64;
    voice.groupVolume = 64;
    voice.volumeEnvelope = 0x4000;
    voice.fadeVolume = 0x4000;
    voice.panEnvelope = 0x2000;
    voice.pan = 32;
    voice.enabled = 0xFF;
    voice.active = 0xFF;
    return voice;
}

int16_t MixerTest::Sample16(uint32_t frame, uint32_t channel, uint32_t channels) const
{
    int16_t value;
    std::memcpy(&value, ring.data() + 2 * (frame * channels + channel), 2);
    return value;
}

}  // namespace tessel
