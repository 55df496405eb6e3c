// The DirectSound-like interface the DirectSound driver expects: a device
// object with a cooperative level and capabilities, a primary and a secondary
// buffer, lock and unlock, play, stop, the play and write cursors, restore and
// a lost buffer. Results are DS_OK or a DSERR_* number.
#pragma once

#include <cstdint>

#include "audio/pcm_format.h"

namespace tessel::platform {

constexpr int DS_OK = 0;
constexpr int DSERR_GENERIC = 1;
constexpr int DSERR_INVALID_PARAM = 2;
constexpr int DSERR_NO_DRIVER = 3;
constexpr int DSERR_ALLOCATED = 4;
constexpr int DSERR_OUT_OF_MEMORY = 5;
constexpr int DSERR_BAD_FORMAT = 6;
constexpr int DSERR_BUFFERLOST = 7;

constexpr uint32_t DSSCL_PRIORITY = 2;

// Device capability flags.
constexpr uint32_t DSCAPS_PRIMARYMONO = 0x01;
constexpr uint32_t DSCAPS_PRIMARYSTEREO = 0x02;
constexpr uint32_t DSCAPS_PRIMARY8BIT = 0x04;
constexpr uint32_t DSCAPS_PRIMARY16BIT = 0x08;
constexpr uint32_t DSCAPS_EMULDRIVER = 0x20;

// Buffer capability flags.
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x01;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

constexpr uint32_t DSBPLAY_LOOPING = 0x01;

struct DsObject;
struct DsBuffer;

struct DirectSoundBackend {
    int (*create)(DsObject** object);
    int (*setCooperativeLevel)(DsObject* object, void* window, uint32_t level);
    int (*getCaps)(DsObject* object, uint32_t* capsFlags);
    // A primary buffer (DSBCAPS_PRIMARYBUFFER) takes no size and no format.
    int (*createBuffer)(DsObject* object, uint32_t capsFlags, uint32_t bytes,
                        const PcmWaveFormat* format, DsBuffer** buffer);
    int (*setFormat)(DsBuffer* buffer, const PcmWaveFormat* format);
    int (*getBufferBytes)(DsBuffer* buffer, uint32_t* bytes);
    int (*play)(DsBuffer* buffer, uint32_t flags);
    int (*stop)(DsBuffer* buffer);
    int (*getCursors)(DsBuffer* buffer, uint32_t* playCursor, uint32_t* writeCursor);
    int (*lock)(DsBuffer* buffer, uint32_t offset, uint32_t bytes, uint8_t** data,
                uint32_t* length);
    int (*unlock)(DsBuffer* buffer, uint8_t* data, uint32_t length);
    // The buffer holds what is to be played up to byte `offset`, counted on from
    // the play cursor `playCursor` that the caller read: the device plays no
    // further and, when it gets there, silence, while its cursors run on as a
    // device's that has run dry.
    int (*written)(DsBuffer* buffer, uint32_t playCursor, uint32_t offset);
    int (*restore)(DsBuffer* buffer);
    void (*releaseBuffer)(DsBuffer* buffer);
    void (*releaseObject)(DsObject* object);
};

// Looks the interface up by library and entry name, as the engine does at
// start-up; null when it is not available. On this system "DSOUND.DLL" with
// "DirectSoundCreate" answers with the SDL2 backend, unless the environment
// variable TESSEL_DIRECTSOUND is "absent" (no interface) or "emulated" (the
// device reports an emulated driver), or a test installed its own backend.
const DirectSoundBackend* LookUpDirectSound(const char* library, const char* entry);

// Installs a backend for LookUpDirectSound to return; null restores the default.
void SetDirectSoundBackend(const DirectSoundBackend* backend);

const DirectSoundBackend* SdlDirectSound(bool emulated);

}  // namespace tessel::platform
