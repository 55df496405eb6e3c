// The echo of the effect voices: six taps of a 32,768-frame delay line through
// a one-pole low-pass, fed back from the mixed effects.
#include <algorithm>

#include "core/atomics.h"
#include "core/render_gate.h"
#include "mixer/mixer.h"

namespace tessel {

namespace {

constexpr uint32_t DELAY_MASK = ECHO_DELAY_FRAMES - 1;

uint8_t PercentToGain(uint32_t percent)
{
    return static_cast<uint8_t>(std::min<uint64_t>(64, static_cast<uint64_t>(percent) * 64 / 100));
}

inline int32_t AddClamped(int32_t accumulator, int64_t value)
{
    const int64_t sum = accumulator + value;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Wide accumulators: the taps and the feedback multiply through the volume
// tables; the filter state is 256 times the filtered value.
void WideEcho(const EchoConfig& config, int32_t* dry, const int32_t* send, uint32_t frames,
              uint32_t channels)
{
    EchoState& echo = engine.echo;
    uint32_t j = echo.delayWrite & DELAY_MASK;
    int32_t state = echo.lowpassState;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        int64_t taps = 0;
        for (int i = 0; i < 6; ++i)
            taps += TableMultiply(config.tapGain[i], echo.delayLine[(j - config.tapOffset[i]) & DELAY_MASK]);
        const int32_t e = Saturate16(taps >> 8);
        const auto previous = static_cast<int16_t>(static_cast<uint32_t>(state) >> 8);
        const int32_t y = 4 * ((64 - config.cutoff) * previous + config.cutoff * e);
        state = y;
        int64_t mixed = y;
        for (uint32_t c = 0; c < channels; ++c) {
            dry[c] = AddClamped(dry[c], static_cast<int64_t>(y) + send[c]);
            mixed += send[c];
        }
        echo.delayLine[j] =
            static_cast<int16_t>(TableMultiply(config.feedback, Saturate16(mixed >> 8)) >> 8);
        j = (j + 1) & DELAY_MASK;
        dry += channels;
        send += channels;
    }
    echo.delayWrite = j;
    echo.lowpassState = state;
}

// 16-bit accumulators in output units throughout, every sum saturated.
void PackedEcho(const EchoConfig& config, int16_t* dry, const int16_t* send, uint32_t frames)
{
    EchoState& echo = engine.echo;
    uint32_t j = echo.delayWrite & DELAY_MASK;
    auto state = static_cast<int16_t>(echo.lowpassState);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        int32_t taps = 0;
        for (int i = 0; i < 6; ++i)
            taps += config.tapGain[i] * echo.delayLine[(j - config.tapOffset[i]) & DELAY_MASK];
        const int32_t e = Saturate16(taps >> 6);
        state = static_cast<int16_t>(((64 - config.cutoff) * state + config.cutoff * e) >> 6);
        dry[0] = Saturate16(dry[0] + Saturate16(send[0] + state));
        dry[1] = Saturate16(dry[1] + Saturate16(send[1] + state));
        const int16_t mixed = Saturate16(Saturate16(state + send[0]) + send[1]);
        echo.delayLine[j] = static_cast<int16_t>((mixed * config.feedback) >> 6);
        j = (j + 1) & DELAY_MASK;
        dry += 2;
        send += 2;
    }
    echo.delayWrite = j;
    echo.lowpassState = state;
}

}  // namespace

void RunEcho(uint8_t* dry, const uint8_t* send, uint32_t frames)
{
    const EchoConfig* published = LoadAcquire(engine.echo.config);
    if (published == nullptr)
        return;
    const EchoConfig config = *published;
    if (config.packedForm)
        PackedEcho(config, reinterpret_cast<int16_t*>(dry), reinterpret_cast<const int16_t*>(send), frames);
    else
        WideEcho(config, reinterpret_cast<int32_t*>(dry), reinterpret_cast<const int32_t*>(send), frames,
                 engine.mixFamily->channels);
}

int SetEcho(EchoParams* params)
{
    EchoState& echo = engine.echo;
    if (params == nullptr) {
        StoreRelease(echo.config, static_cast<EchoConfig*>(nullptr));
        return ENGINE_OK;
    }
    const uint32_t rate = std::max<uint32_t>(1, engine.mixRate);
    if (params->cutoff > rate / 2)
        params->cutoff = rate / 2;

    // Prepared in the slot the renderer is not reading, then published at once.
    // A render that took that slot before the last change may still be reading
    // it: it is waited out first.
    PublishToRenders();
    EchoConfig* current = LoadRelaxed(echo.config);
    EchoConfig* slot = current == &echo.slots[0] ? &echo.slots[1] : &echo.slots[0];
    slot->packedForm = engine.mmxPresent == 1 && (engine.mixOptions & MIX_STEREO);
    slot->cutoff = static_cast<uint8_t>(static_cast<uint64_t>(params->cutoff) * 128 / rate);
    slot->feedback = PercentToGain(params->feedback);
    for (int i = 0; i < 6; ++i) {
        slot->tapOffset[i] = static_cast<uint32_t>(static_cast<uint64_t>(rate) * params->taps[i][0] / 1000);
        slot->tapGain[i] = PercentToGain(params->taps[i][1]);
    }
    StoreRelease(echo.config, slot);
    return ENGINE_OK;
}

// Every mixer start switches the echo off.
void ResetEcho() { StoreRelease(engine.echo.config, static_cast<EchoConfig*>(nullptr)); }

}  // namespace tessel
