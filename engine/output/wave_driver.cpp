// The wave-output driver: the device loops the whole one-second ring as one
// buffer, and every timer period writes into it ahead of the played position
// and hands it over to the device up to the effects cursor, past which effects
// may still be mixed in.
#include <cstring>

#include "audio/wave_out.h"
#include "core/atomics.h"
#include "output/output.h"
#include "output/wave_driver.h"

namespace tessel {

namespace {

// The backend the device was opened on, and the played count widened past the
// device's 32 bits so that the ring position stays continuous when it wraps.
const platform::WaveOutBackend* waveBackend = nullptr;
uint32_t lastPlayed = 0;
uint64_t playedTotal = 0;
// How far the device has been handed the ring, on the same count.
uint64_t handedTotal = 0;
// The device's count at this period's look, which the hand-over is counted from.
uint32_t lookedAt = 0;

uint32_t RoundDown(uint32_t value, uint32_t align) { return value - value % align; }
uint64_t RoundDown64(uint64_t value, uint32_t align) { return value - value % align; }

uint32_t Margin(uint32_t bytesPerSecond, uint32_t align, uint32_t length)
{
    if (LoadRelaxed(engine.output.waveMargin) == WAVE_MARGIN_LATENCY)
        return RoundDown(LatencyBytes() / 4, align);
    // 2048 frames at 11,025 Hz, scaled to the format.
    return static_cast<uint32_t>(uint64_t{bytesPerSecond} * 2048 / 11025) % length;
}

void HandOver(uint32_t offset) { waveBackend->written(engine.output.waveDevice, lookedAt, offset); }

}  // namespace

int SetWaveMargin(uint32_t kind)
{
    if (kind != WAVE_MARGIN_FIXED && kind != WAVE_MARGIN_LATENCY)
        return ERR_BAD_ARGUMENT;
    StoreRelaxed(engine.output.waveMargin, kind);
    return ENGINE_OK;
}

void WaveOutputPeriod(void*)
{
    OutputState& out = engine.output;
    if (LoadRelaxed(out.waveBusy) != 0 || LoadRelaxed(engine.outputRunning) == 0)
        return;
    StoreRelaxed(out.waveBusy, 1);

    uint32_t played = 0;
    if (waveBackend->position(out.waveDevice, &played) == platform::WAVE_OK) {
        playedTotal += played - lastPlayed;
        lastPlayed = played;
        lookedAt = played;
        const uint32_t length = out.bufferLength;
        const uint32_t align = out.outputFormat.blockAlign;
        const uint32_t avg = out.outputFormat.avgBytesPerSec;
        const uint32_t margin = Margin(avg, align, length);
        const uint32_t p = RoundDown(static_cast<uint32_t>(playedTotal % length), align);
        CatchUpBeforeMusicStart(p, margin + LatencyBytes());
        SyncMusicCursor();
        const uint32_t music = (p + length - margin) % length;
        uint32_t effects = RoundDown((((p + margin) % length) + LatencyBytes()) % length, align);
        // A margin made smaller while playing puts the target before what the
        // device was handed, which stays as it is: the target waits for it.
        const uint64_t target = RoundDown64(playedTotal, align) + (effects + length - p) % length;
        if (target < handedTotal)
            effects = LoadRelaxed(out.effectsCursor);
        else
            handedTotal = target;

        RenderPassesTo(music, effects, nullptr, HandOver);
    }
    StoreRelaxed(out.waveBusy, 0);
}

int OpenWaveOutput(uint32_t options)
{
    OutputState& out = engine.output;
    const platform::WaveOutBackend* wave = platform::CurrentWaveOut();
    const PcmFormat& f = out.outputFormat;
    const platform::PcmWaveFormat format = {f.formatTag,  f.channels,      f.samplesPerSec,
                                            f.avgBytesPerSec, f.blockAlign, f.bitsPerSample,
                                            f.extraSize};
    platform::WaveOutDevice* device = nullptr;
    if (wave->open(&format, &device) != platform::WAVE_OK || device == nullptr)
        return ERR_DEVICE;

    out.bufferLength = f.avgBytesPerSec;
    std::memset(engine.ringBuffer, f.bitsPerSample == 8 ? 0x80 : 0, out.bufferLength);
    // The mixer starts (and silences the ring) before the device is given the
    // ring, so that nothing rewrites bytes the device may already be playing.
    if (StartMixerForFormat(options) != ENGINE_OK) {
        wave->close(device);
        return ERR_BUSY;
    }
    const int submitted = wave->playLoop(device, engine.ringBuffer, out.bufferLength);
    if (submitted != platform::WAVE_OK) {
        StopMixer();
        wave->reset(device);
        wave->close(device);
        // A device that opens only when it starts playing is missing here.
        return submitted == platform::WAVE_ERR_BAD_DEVICE ? ERR_DEVICE : submitted;
    }
    waveBackend = wave;
    lastPlayed = 0;
    playedTotal = 0;
    out.waveDevice = device;
    PlaceCursors();
    // The silence before the first period's writes is the device's to play.
    handedTotal = LoadRelaxed(out.effectsCursor);
    lookedAt = 0;
    wave->written(device, lookedAt, LoadRelaxed(out.effectsCursor));
    StartRenderTimer(WaveOutputPeriod);
    engine.driverName = WAVE_DRIVER_NAME;
    return ENGINE_OK;
}

void CloseWaveOutput()
{
    OutputState& out = engine.output;
    if (out.waveDevice == nullptr)
        return;
    waveBackend->reset(out.waveDevice);
    waveBackend->close(out.waveDevice);
    out.waveDevice = nullptr;
}

}  // namespace tessel
