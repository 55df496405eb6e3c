// Speed of the per-voice mixing routines: voice-frames per second for each
// family, data width and interpolation setting, and of a whole music chunk of
// many voices through the render pass.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "cpu/cpu.h"
#include "formats/playback.h"
#include "mixer/mixer.h"

namespace {

using namespace tessel;

constexpr uint32_t FRAMES = 4096;
constexpr uint32_t SAMPLE_VALUES = 1 << 16;

struct Buffers {
    std::vector<uint8_t> tables = std::vector<uint8_t>(TABLE_BUFFER_SIZE);
    std::vector<uint8_t> mix = std::vector<uint8_t>(MIX_BUFFER_SIZE);
    std::vector<uint8_t> ring = std::vector<uint8_t>(RING_BUFFER_SIZE);
    std::vector<int16_t> words = std::vector<int16_t>(SAMPLE_VALUES + 64);
    std::vector<int8_t> bytes = std::vector<int8_t>(SAMPLE_VALUES + 64);

    Buffers()
    {
        for (size_t i = 0; i < words.size(); ++i) {
            words[i] = static_cast<int16_t>(20000 * std::sin(i * 0.01));
            bytes[i] = static_cast<int8_t>(words[i] >> 8);
        }
    }
};

Buffers& Shared()
{
    static Buffers buffers;
    return buffers;
}

bool Yes() { return true; }
bool No() { return false; }

// Family 0 mono, 1 stereo, 2 packed gathering each value, 3 packed with the
// byte shuffles (as this machine chooses when it has SSSE3).
void StartFamily(int family)
{
    const bool stereo = family != 0;
    const bool packed = family >= 2;
    static const platform::CpuBackend gather = {Yes, No};
    static const platform::CpuBackend shuffle = {Yes, Yes};
    Buffers& b = Shared();
    StopMixer();
    engine.tables = b.tables.data();
    engine.mixBuffer = b.mix.data();
    engine.ringBuffer = b.ring.data();
    engine.song.channelCount = 32;
    engine.mmxPresent = packed ? 1 : 0;
    platform::SetCpuBackend(family == 3 ? &shuffle : &gather);
    StartMixer(nullptr, (stereo ? MIX_STEREO : 0) | MIX_16BIT | MIX_INTERPOLATE, 40);
    platform::SetCpuBackend(nullptr);
}

const char* const familyNames[] = {"mono", "stereo", "packed", "packed shuffle"};

// A step of about 170/256 (below 181/256, where interpolation applies): 8.8
// as the classic profile steps, or with a low fraction byte as the tracker
// profile does.
uint32_t BenchStep(bool fullFraction) { return fullFraction ? 0xAA4D : 0xAA00; }

// args: family, 16-bit data, interpolation, whole step fraction.
void BM_MixVoice(benchmark::State& state)
{
    const int family = static_cast<int>(state.range(0));
    const bool sixteen = state.range(1) != 0;
    const bool interpolate = state.range(2) != 0;
    const bool fullFraction = state.range(3) != 0;
    StartFamily(family);
    Buffers& b = Shared();
    MixPiece piece{};
    piece.data = sixteen ? static_cast<const void*>(b.words.data()) : b.bytes.data();
    piece.step = BenchStep(fullFraction);
    piece.left = 40 * GAIN_STEP;
    piece.right = 24 * GAIN_STEP;
    piece.sixteenBit = sixteen;
    piece.interpolate = interpolate;
    uint32_t position = 0;
    for (auto _ : state) {
        piece.position = position;
        benchmark::DoNotOptimize(engine.mixFamily->mixVoice(piece, b.mix.data(), FRAMES));
        benchmark::ClobberMemory();
        position = (position + static_cast<uint32_t>(uint64_t{FRAMES} * piece.step >> 16)) % (SAMPLE_VALUES - FRAMES);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * FRAMES);
    state.SetLabel(std::string(familyNames[family]) + (sixteen ? " 16-bit" : " 8-bit") +
                   (interpolate ? " interpolated" : "") + (fullFraction ? ", whole fraction" : ", 8.8"));
}
BENCHMARK(BM_MixVoice)->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}, {0, 1}});

// A music chunk of 32 looping voices, conversion included; args: family, whole
// step fraction, how many of the voices play through a resonant filter.
void BM_RenderMusic(benchmark::State& state)
{
    const int family = static_cast<int>(state.range(0));
    const bool fullFraction = state.range(1) != 0;
    const int filtered = static_cast<int>(state.range(2));
    StartFamily(family);
    engine.playback.behaviours = fullFraction ? PLAY_FINE_PITCH : Behaviours{};
    Buffers& b = Shared();
    for (int slot = 0; slot < 32; ++slot) {
        VoiceRecord& voice = engine.voices[slot];
        voice = VoiceRecord{};
        voice.data = slot % 2 ? static_cast<const void*>(b.words.data()) : b.bytes.data();
        voice.sampleFlags = SAMPLE_LOOP | (slot % 2 ? SAMPLE_16BIT : 0);
        voice.loopStart = 1000;
        voice.sampleEnd = SAMPLE_VALUES;
        voice.stepFraction = static_cast<uint16_t>((100 + slot * 11) << 8 | (fullFraction ? 0x37 + slot : 0));
        voice.stepInteger = static_cast<uint8_t>(slot / 12);
        voice.volume = 64;
        voice.groupVolume = 64;
        voice.volumeEnvelope = 0x4000;
        voice.fadeVolume = 0x4000;
        voice.panEnvelope = 0x2000;
        voice.pan = static_cast<uint8_t>(slot * 2);
        voice.enabled = 0xFF;
        voice.active = 0xFF;
        VoiceFilter& filter = engine.voiceFilters[slot];
        filter = VoiceFilter{};
        filter.cutoff = 64;
        filter.resonance = 64;
        filter.envelope = 16384;
        filter.on = slot < filtered;
    }
    engine.samplesPerTick = 0xFFFF;
    engine.samplesToTick = 0xFFFF;
    for (auto _ : state) {
        engine.samplesToTick = 0xFFFF;
        RenderMusic(b.ring.data(), FRAMES);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * FRAMES * 32);
    state.SetLabel(std::string(familyNames[family]) + ", 32 voices, voice-frames" +
                   (fullFraction ? ", whole fraction" : ", 8.8") +
                   (filtered ? ", " + std::to_string(filtered) + " filtered" : ""));
    for (VoiceFilter& filter : engine.voiceFilters) filter.on = 0;
}
BENCHMARK(BM_RenderMusic)->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1, 32}});

}  // namespace

BENCHMARK_MAIN();
