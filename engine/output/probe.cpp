// What the machine offers: DirectSound when a real (not emulated) device plays
// a test buffer, else the wave device's capabilities, else the silent kind.
#include "audio/direct_sound.h"
#include "audio/wave_out.h"
#include "core/render_gate.h"
#include "output/output.h"

namespace tessel {

namespace {

// Runs the DirectSound steps of the probe; true with the capabilities when
// every step succeeds. Whatever was created is released either way.
bool ProbeDirectSound(uint32_t* capsOut)
{
    const platform::DirectSoundBackend* ds = engine.output.directSound;
    platform::DsObject* object = nullptr;
    platform::DsBuffer* primary = nullptr;
    platform::DsBuffer* secondary = nullptr;
    uint32_t caps = 0;
    const platform::PcmWaveFormat format = platform::MakePcmFormat(22050, 1, 8);
    const bool ok = ds->create(&object) == platform::DS_OK && object != nullptr &&
                    ds->setCooperativeLevel(object, nullptr, platform::DSSCL_PRIORITY) ==
                        platform::DS_OK &&
                    ds->getCaps(object, &caps) == platform::DS_OK &&
                    !(caps & platform::DSCAPS_EMULDRIVER) &&
                    ds->createBuffer(object, platform::DSBCAPS_PRIMARYBUFFER, 0, nullptr,
                                     &primary) == platform::DS_OK &&
                    ds->createBuffer(object, platform::DSBCAPS_GETCURRENTPOSITION2, 22050,
                                     &format, &secondary) == platform::DS_OK &&
                    ds->play(secondary, platform::DSBPLAY_LOOPING) == platform::DS_OK;
    if (secondary) {
        ds->stop(secondary);
        ds->releaseBuffer(secondary);
    }
    if (primary)
        ds->releaseBuffer(primary);
    if (object)
        ds->releaseObject(object);
    *capsOut = caps;
    return ok;
}

}  // namespace

int ProbeOutputDriver(uint32_t kind, uint32_t)
{
    // The probe rewrites the options byte the running render reads.
    if (InsideRender())
        return ERR_BUSY;
    if ((kind == DRIVER_ANY || kind == DRIVER_DIRECTSOUND) && engine.output.directSound != nullptr) {
        uint32_t caps = 0;
        if (ProbeDirectSound(&caps)) {
            uint8_t options = 0;
            options |= (caps & platform::DSCAPS_PRIMARYSTEREO) ? MIX_STEREO : 0;
            options |= (caps & platform::DSCAPS_PRIMARY16BIT) ? MIX_16BIT : 0;
            engine.mixOptions = options;
            return ENGINE_OK;
        }
    }
    if (kind == DRIVER_ANY || kind == DRIVER_WAVEOUT) {
        platform::WaveOutCaps caps{};
        if (platform::CurrentWaveOut()->getCaps(&caps) == platform::WAVE_OK) {
            uint8_t options = 0;
            options |= caps.channels == 2 ? MIX_STEREO : 0;
            options |= (caps.formats & platform::WAVE_FORMATS_16BIT) ? MIX_16BIT : 0;
            engine.mixOptions = options;
            return ENGINE_OK;
        }
    }
    if (kind == DRIVER_ANY || kind == DRIVER_NONE) {
        engine.mixOptions = MIX_STEREO | MIX_16BIT;
        return ENGINE_OK;
    }
    return ERR_NO_DRIVER;
}

}  // namespace tessel
