// Sound-effect latency of the live drivers: the time from PlayEffectSample to
// the first audible frame the device plays, in device time, at 22,050 Hz
// stereo 16-bit on SDL's disk audio driver.
//
// The disk driver writes exactly what the device plays, from the ring's first
// byte on, so a frame's offset in the capture is its position in device time.
// Each trial notes the device position at the call, starting at a random
// moment of a timer period; the capture is searched afterwards.
//   bench_output_latency [TRIALS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/direct_sound.h"
#include "audio/wave_out.h"
#include "tessel/engine.h"

using namespace tessel;

namespace {

constexpr uint32_t RATE = 22050;
constexpr uint32_t FRAME = 4;

struct Setting {
    const char* driver;
    bool directSound;
    uint32_t margin;  // WAVE_MARGIN_*
    uint32_t latencyMs;
};

// Bytes the device has taken since it opened. DirectSound gives a cursor in its
// one-second buffer; the trials are less than a buffer apart, so it unwraps.
struct DevicePosition {
    uint64_t total = 0;
    uint32_t lastCursor = 0;

    uint64_t Read(bool directSound)
    {
        OutputState& out = engine.output;
        if (!directSound) {
            uint32_t bytes = 0;
            platform::CurrentWaveOut()->position(out.waveDevice, &bytes);
            return bytes;
        }
        uint32_t play = 0, write = 0;
        out.directSound->getCursors(out.secondaryBuffer, &play, &write);
        total += (play + out.bufferLength - lastCursor) % out.bufferLength;
        lastCursor = play;
        return total;
    }
};

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Milliseconds from each start to the first frame that is not silence, or a
// negative value where none follows before the next start.
std::vector<double> Delays(const std::vector<uint8_t>& capture, const std::vector<uint64_t>& starts)
{
    std::vector<double> delays;
    for (size_t t = 0; t < starts.size(); ++t) {
        const uint64_t end = t + 1 < starts.size() ? starts[t + 1] : capture.size();
        double delay = -1;
        for (uint64_t i = starts[t] - starts[t] % FRAME; i + FRAME <= std::min<uint64_t>(end, capture.size());
             i += FRAME)
            if (std::any_of(&capture[i], &capture[i] + FRAME, [](uint8_t b) { return b != 0; })) {
                delay = (i - starts[t]) * 1000.0 / (RATE * FRAME);
                break;
            }
        delays.push_back(delay);
    }
    return delays;
}

bool Measure(const Setting& setting, int trials, SampleRecord& sample)
{
    const std::string path = "/tmp/tessel-latency-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    InitEngine();
    SetEffectVoiceCount(1);
    SetMixingRate(RATE);
    SetWaveMargin(setting.margin);
    static int window;
    if (!setting.directSound)
        engine.output.directSound = nullptr;
    if (OpenOutput(setting.directSound ? &window : nullptr, MIX_STEREO | MIX_16BIT, setting.latencyMs) != ENGINE_OK ||
        (engine.output.soundObject != nullptr) != setting.directSound) {
        std::fprintf(stderr, "output_latency:  the %s driver did not open\n", setting.driver);
        CloseOutput();
        ShutdownEngine();
        return false;
    }
    std::mt19937 random(7);
    DevicePosition position;
    std::vector<uint64_t> starts;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int trial = 0; trial < trials; ++trial) {
        std::this_thread::sleep_for(std::chrono::microseconds(300000 + random() % 20000));
        starts.push_back(position.Read(setting.directSound));
        VoiceRecord* voice = PlayEffectSample(0, &sample, RATE_DEFAULT, 64, 32, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        StopEffect(voice);
        position.Read(setting.directSound);
    }
    // What the last trial started must reach the device before it closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    CloseOutput();
    ShutdownEngine();
    std::vector<double> delays = Delays(ReadAll(path), starts);
    std::remove(path.c_str());
    const size_t missed = std::count_if(delays.begin(), delays.end(), [](double d) { return d < 0; });
    delays.erase(std::remove_if(delays.begin(), delays.end(), [](double d) { return d < 0; }), delays.end());
    std::sort(delays.begin(), delays.end());
    if (delays.empty()) {
        std::printf("%-12s %4u ms   no effect was heard\n", setting.driver, setting.latencyMs);
        return false;
    }
    std::printf("%-12s %4u ms   median %6.1f ms  min %6.1f  max %6.1f  (%zu trials", setting.driver,
                setting.latencyMs, delays[delays.size() / 2], delays.front(), delays.back(), delays.size());
    std::printf(missed ? ", %zu not heard)\n" : ")\n", missed);
    return missed == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    setenv("SDL_AUDIODRIVER", "disk", 0);
    std::vector<int8_t> square(RATE);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 25) % 2 ? 100 : -100;
    SampleRecord sample{};
    std::memcpy(sample.magic, "SAMP", 4);
    sample.defaultVolume = 64;
    sample.defaultPan = 32;
    sample.length = static_cast<uint32_t>(square.size());
    sample.loopEnd = sample.length;
    sample.c5Speed = RATE;
    sample.data = square.data();

    const Setting settings[] = {
        {"directsound", true, WAVE_MARGIN_FIXED, 20},    {"directsound", true, WAVE_MARGIN_FIXED, 40},
        {"directsound", true, WAVE_MARGIN_FIXED, 100},   {"wave", false, WAVE_MARGIN_FIXED, 20},
        {"wave", false, WAVE_MARGIN_FIXED, 40},          {"wave", false, WAVE_MARGIN_FIXED, 100},
        {"wave-scaled", false, WAVE_MARGIN_LATENCY, 20}, {"wave-scaled", false, WAVE_MARGIN_LATENCY, 40},
        {"wave-scaled", false, WAVE_MARGIN_LATENCY, 100}};
    std::printf("effect latency, %d trials, 22050 Hz stereo 16-bit, SDL disk audio (device time)\n", trials);
    std::printf("%-12s latency\n", "driver");
    bool all = true;
    for (const Setting& setting : settings)
        all = Measure(setting, trials, sample) && all;
    return all ? 0 : 1;
}
