#include "mixer_fixture.h"

#include <cstring>

namespace tessel {

namespace {
void NoTick() {}
}  // namespace

void MixerTest::SetUp()
{
    engine = EngineState{};
    tables.assign(TABLE_BUFFER_SIZE, 0);
    mix.assign(MIX_BUFFER_SIZE, 0);
    routines.assign(MIX_ROUTINE_AREA_SIZE, 0);
    echoRoutines.assign(ECHO_ROUTINE_AREA_SIZE, 0);
    ring.assign(RING_BUFFER_SIZE, 0);
    engine.tables = tables.data();
    engine.mixBuffer = mix.data();
    engine.mixRoutineArea = routines.data();
    engine.echoRoutineArea = echoRoutines.data();
    engine.ringBuffer = ring.data();
    engine.mixRate = 22050;
    engine.samplesPerTick = 441;
    engine.song.channelCount = 4;
    engine.song.songFlags = SONG_ROW_PATTERNS;
    engine.song.globalVolume = 128;
    engine.effectsVolume = 128;
    engine.player.tempo = 125;
    engine.player.speed = 6;
    for (auto& voice : engine.voices) {
        voice.instrument = NO_INSTRUMENT;
        voice.note = KEY_OFF;
    }
    mixerTick = NoTick;
}

void MixerTest::TearDown()
{
    mixerTick = SequencerTick;
    engine = EngineState{};
}

void MixerTest::Start(uint32_t options, bool packed)
{
    engine.mmxPresent = packed ? 1 : 0;
    ASSERT_EQ(StartMixer(nullptr, options, 40), ENGINE_OK);
}

VoiceRecord& MixerTest::Voice(int slot, const void* data, uint32_t end, uint16_t step, uint8_t flags)
{
    VoiceRecord& voice = engine.voices[slot];
    voice.data = data;
    voice.sampleEnd = end;
    voice.stepInteger = static_cast<uint8_t>(step >> 8);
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
