// The DirectSound driver: a one-second looping secondary buffer. Each period
// renders into the engine's ring exactly as the wave driver does, copies the
// freshly rendered ranges into the locked buffer at the same offsets and marks
// the buffer written up to the effects cursor, past which effects may still be
// mixed in.
#include "audio/direct_sound.h"
#include "core/atomics.h"
#include "output/direct_sound_driver.h"
#include "output/output.h"

namespace tessel {

namespace {

namespace ds = platform;

uint32_t RoundDown(uint32_t value, uint32_t align) { return value - value % align; }

void ReleaseDirectSound()
{
    OutputState& out = engine.output;
    const ds::DirectSoundBackend* api = out.directSound;
    if (out.secondaryBuffer) {
        api->stop(out.secondaryBuffer);
        api->releaseBuffer(out.secondaryBuffer);
    }
    if (out.primaryBuffer)
        api->releaseBuffer(out.primaryBuffer);
    if (out.soundObject)
        api->releaseObject(out.soundObject);
    out.secondaryBuffer = nullptr;
    out.primaryBuffer = nullptr;
    out.soundObject = nullptr;
}

// Creates the object and both buffers; the secondary's reported size becomes
// bufferLength. False at the first step that fails.
bool CreateBuffers(void* window, const ds::PcmWaveFormat& format)
{
    OutputState& out = engine.output;
    const ds::DirectSoundBackend* api = out.directSound;
    uint32_t caps = 0;
    uint32_t bytes = 0;
    if (api->create(&out.soundObject) != ds::DS_OK || out.soundObject == nullptr)
        return false;
    if (api->setCooperativeLevel(out.soundObject, window, ds::DSSCL_PRIORITY) != ds::DS_OK)
        return false;
    if (api->getCaps(out.soundObject, &caps) != ds::DS_OK || (caps & ds::DSCAPS_EMULDRIVER))
        return false;
    if (api->createBuffer(out.soundObject, ds::DSBCAPS_PRIMARYBUFFER, 0, nullptr,
                          &out.primaryBuffer) != ds::DS_OK ||
        api->setFormat(out.primaryBuffer, &format) != ds::DS_OK)
        return false;
    if (api->createBuffer(out.soundObject, ds::DSBCAPS_GETCURRENTPOSITION2, format.avgBytesPerSec,
                          &format, &out.secondaryBuffer) != ds::DS_OK ||
        api->getBufferBytes(out.secondaryBuffer, &bytes) != ds::DS_OK)
        return false;
    // The ring stages the buffer one to one, so it must not be larger than the
    // ring nor cut frames.
    if (bytes == 0 || bytes > RING_BUFFER_SIZE || bytes % format.blockAlign != 0)
        return false;
    out.bufferLength = bytes;
    return true;
}

// The play cursor at this period's look, which the hand-over is counted from.
uint32_t lookedCursor = 0;

void HandOver(uint32_t offset)
{
    engine.output.directSound->written(engine.output.secondaryBuffer, lookedCursor, offset);
}

// Renders both passes up to the targets the cursors give and mirrors the
// rendered ranges into the locked buffer.
void RenderPeriod(uint8_t* locked)
{
    OutputState& out = engine.output;
    uint32_t playCursor = 0;
    uint32_t writeCursor = 0;
    out.directSound->getCursors(out.secondaryBuffer, &playCursor, &writeCursor);
    const uint32_t length = out.bufferLength;
    lookedCursor = playCursor % length;
    const uint32_t align = out.outputFormat.blockAlign;
    CatchUpBeforeMusicStart(writeCursor % length, LatencyBytes());
    SyncMusicCursor();
    const uint32_t music = RoundDown(playCursor % length, align);
    const uint32_t effects =
        RoundDown((RoundDown(writeCursor % length, align) + LatencyBytes()) % length, align);

    RenderPassesTo(music, effects, locked, HandOver);
}

}  // namespace

void DirectSoundPeriod(void*)
{
    OutputState& out = engine.output;
    if (LoadRelaxed(out.soundBusy) != 0 || LoadRelaxed(engine.outputRunning) == 0)
        return;
    StoreRelaxed(out.soundBusy, 1);

    const ds::DirectSoundBackend* api = out.directSound;
    uint8_t* locked = nullptr;
    uint32_t lockedBytes = 0;
    int result = api->lock(out.secondaryBuffer, 0, out.bufferLength, &locked, &lockedBytes);
    if (result == ds::DSERR_BUFFERLOST) {
        api->restore(out.secondaryBuffer);
        api->play(out.secondaryBuffer, ds::DSBPLAY_LOOPING);
        result = api->lock(out.secondaryBuffer, 0, out.bufferLength, &locked, &lockedBytes);
    }
    if (result == ds::DS_OK && locked != nullptr) {
        // Only a lock of the whole buffer lets the ranges be copied at any offset.
        if (lockedBytes >= out.bufferLength)
            RenderPeriod(locked);
        api->unlock(out.secondaryBuffer, locked, lockedBytes);
    }
    StoreRelaxed(out.soundBusy, 0);
}

bool OpenDirectSound(void* window, uint32_t options)
{
    OutputState& out = engine.output;
    const PcmFormat& f = out.outputFormat;
    const ds::PcmWaveFormat format = {f.formatTag,      f.channels,   f.samplesPerSec,
                                      f.avgBytesPerSec, f.blockAlign, f.bitsPerSample,
                                      f.extraSize};
    if (!CreateBuffers(window, format)) {
        ReleaseDirectSound();
        return false;
    }
    // The mixer silences the ring first; the buffer starts playing after, so
    // nothing the device plays is rewritten underneath it.
    if (StartMixerForFormat(options) != ENGINE_OK) {
        ReleaseDirectSound();
        return false;
    }
    if (out.directSound->play(out.secondaryBuffer, ds::DSBPLAY_LOOPING) != ds::DS_OK) {
        StopMixer();
        ReleaseDirectSound();
        return false;
    }
    PlaceCursors();
    // The silence before the first period's writes is the device's to play.
    lookedCursor = 0;
    out.directSound->written(out.secondaryBuffer, lookedCursor, LoadRelaxed(out.effectsCursor));
    StartRenderTimer(DirectSoundPeriod);
    engine.driverName = DIRECTSOUND_DRIVER_NAME;
    return true;
}

void CloseDirectSound() { ReleaseDirectSound(); }

}  // namespace tessel
