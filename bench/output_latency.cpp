// Effect latency of the live wave output: the time from PlayEffectSample to
// the first non-silent frame the device takes from the ring, at 40 ms latency,
// 22,050 Hz stereo 16-bit, on SDL's disk audio driver (real-time paced).
//
// The device's played-byte count tells which ring bytes it has consumed; just
// behind the playing position the ring is left alone for a whole margin, so
// the bytes it has just taken can be read back and tested for sound. Each
// trial starts the effect at a random moment of a timer period.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "audio/wave_out.h"
#include "tessel/engine.h"

using namespace tessel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t LATENCY_MS = 40;
constexpr int TRIALS = 25;

uint64_t Played()
{
    uint32_t bytes = 0;
    platform::CurrentWaveOut()->position(engine.output.waveDevice, &bytes);
    return bytes;
}

bool Sounds(uint64_t from, uint64_t to, uint64_t* at)
{
    const uint32_t length = engine.output.bufferLength;
    for (uint64_t i = from; i < to; i += 2) {
        int16_t value;
        std::memcpy(&value, engine.ringBuffer + i % length, 2);
        if (value != 0) {
            *at = i - i % engine.output.outputFormat.blockAlign;
            return true;
        }
    }
    return false;
}

}  // namespace

int main()
{
    setenv("SDL_AUDIODRIVER", "disk", 0);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
    InitEngine();
    SetEffectVoiceCount(1);
    SetMixingRate(22050);

    std::vector<int8_t> square(22050);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 25) % 2 ? 100 : -100;
    SampleRecord sample{};
    std::memcpy(sample.magic, "SAMP", 4);
    sample.defaultVolume = 64;
    sample.defaultPan = 32;
    sample.length = static_cast<uint32_t>(square.size());
    sample.loopEnd = sample.length;
    sample.c5Speed = 22050;
    sample.data = square.data();

    if (OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, LATENCY_MS) != ENGINE_OK) {
        std::fprintf(stderr, "output_latency:  no audio device\n");
        return 1;
    }
    const double bytesPerMs = engine.output.outputFormat.avgBytesPerSec / 1000.0;
    std::mt19937 random(7);
    std::vector<double> deviceMs, wallMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int trial = 0; trial < TRIALS; ++trial) {
        std::this_thread::sleep_for(std::chrono::microseconds(300000 + random() % 20000));
        const uint64_t start = Played();
        const auto t0 = Clock::now();
        VoiceRecord* voice = PlayEffectSample(0, &sample, RATE_DEFAULT, 64, 32, 1);
        if (!voice) {
            std::fprintf(stderr, "output_latency:  the effect did not start\n");
            return 1;
        }
        uint64_t seen = start, at = 0;
        bool heard = false;
        while (!heard && Clock::now() - t0 < std::chrono::seconds(2)) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            const uint64_t now = Played();
            heard = Sounds(seen, now, &at);
            seen = now;
        }
        const auto t1 = Clock::now();
        StopEffect(voice);
        if (!heard) {
            std::fprintf(stderr, "output_latency:  the effect was never played\n");
            return 1;
        }
        deviceMs.push_back((at - start) / bytesPerMs);
        wallMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    CloseOutput();
    ShutdownEngine();

    auto report = [](const char* what, std::vector<double> values) {
        std::sort(values.begin(), values.end());
        std::printf("%-32s median %6.1f ms  min %6.1f  max %6.1f  (%zu trials)\n", what,
                    values[values.size() / 2], values.front(), values.back(), values.size());
    };
    std::printf("effect latency at %u ms, 22050 Hz stereo 16-bit, wave output on SDL disk audio\n",
                LATENCY_MS);
    report("device time to first sound", deviceMs);
    report("wall time to first sound seen", wallMs);
    return 0;
}
