// CD audio as the engine expects of the system's media control: open a shared
// CD audio device, milliseconds as the time format, a track's start and length,
// play a range without waiting, close. Results are 0 or an error number.
#pragma once

#include <cstdint>

namespace tessel::platform {

constexpr int CD_OK = 0;
constexpr int CDERR_NO_DRIVE = 275;       // no CD device on this machine
constexpr int CDERR_NOT_READY = 276;      // no disc, or the drive is busy
constexpr int CDERR_BAD_TRACK = 277;      // no such track on the disc
constexpr int CDERR_HARDWARE = 278;       // the drive refused the command
constexpr int CDERR_INVALID_DEVICE = 279; // not an open device identifier
constexpr int CDERR_BAD_TIME_FORMAT = 280;

struct CdBackend {
    int (*open)(uint32_t* deviceId);
    int (*setTimeFormatMs)(uint32_t deviceId);
    int (*trackStart)(uint32_t deviceId, uint32_t track, uint32_t* ms);
    int (*trackLength)(uint32_t deviceId, uint32_t track, uint32_t* ms);
    int (*play)(uint32_t deviceId, uint32_t fromMs, uint32_t toMs);
    int (*close)(uint32_t deviceId);
};

// The Linux CD-ROM driver on /dev/cdrom (or the device named by TESSEL_CDROM),
// unless a test installed another backend.
const CdBackend* CurrentCd();
const CdBackend* SetCdBackend(const CdBackend* backend);  // null restores Linux
const CdBackend* LinuxCd();

}  // namespace tessel::platform
