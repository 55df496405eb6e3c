// CD audio through the Linux CD-ROM ioctls. One device at a time: its
// identifier is the file descriptor plus one, so 0 never names a device.
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "cd/cd.h"

namespace tessel::platform {
namespace {

// CD addresses count 75 frames to the second, so one frame lasts 13 1/3 ms.
constexpr uint32_t FRAMES_PER_SECOND = 75;

// Undoes the plus one from Open: identifier 4 is descriptor 3. Identifier 0 gives -1, which the
// callers report as CDERR_INVALID_DEVICE.
int Descriptor(uint32_t deviceId)
{
    return deviceId == 0 ? -1 : static_cast<int>(deviceId - 1);
}

// Reads where a track starts, in ms from the disc's address zero, rounded down. An entry at 2:30
// and frame 50 gives 150 * 1000 + 50 * 1000 / 75 = 150,666. The track must already be checked, or
// be the lead-out, because it is narrowed to one byte.
bool EntryMs(int fd, unsigned track, uint32_t* ms)
{
    cdrom_tocentry entry{};
    entry.cdte_track = static_cast<unsigned char>(track);
    entry.cdte_format = CDROM_MSF;
    if (ioctl(fd, CDROMREADTOCENTRY, &entry) != 0)
        return false;
    *ms = (entry.cdte_addr.msf.minute * 60u + entry.cdte_addr.msf.second) * 1000u +
          entry.cdte_addr.msf.frame * 1000u / FRAMES_PER_SECOND;
    return true;
}

// A table of contents that cannot be read counts as no disc. `last` is written only on success.
int CheckTrack(int fd, uint32_t track, unsigned* last)
{
    cdrom_tochdr header{};
    if (ioctl(fd, CDROMREADTOCHDR, &header) != 0)
        return CDERR_NOT_READY;
    if (track < header.cdth_trk0 || track > header.cdth_trk1)
        return CDERR_BAD_TRACK;
    *last = header.cdth_trk1;
    return CD_OK;
}

int Open(uint32_t* deviceId)
{
    const char* path = std::getenv("TESSEL_CDROM");
    // O_NONBLOCK lets the open succeed with no disc in the drive; a missing disc then shows up in
    // CheckTrack. An empty TESSEL_CDROM counts as unset.
    int fd = ::open(path && *path ? path : "/dev/cdrom", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return CDERR_NO_DRIVE;
    *deviceId = static_cast<uint32_t>(fd) + 1;
    return CD_OK;
}

int SetTimeFormatMs(uint32_t deviceId)
{
    // Times are in milliseconds throughout, so there is no mode to set and only the identifier is
    // checked.
    return Descriptor(deviceId) < 0 ? CDERR_INVALID_DEVICE : CD_OK;
}

int TrackStart(uint32_t deviceId, uint32_t track, uint32_t* ms)
{
    int fd = Descriptor(deviceId);
    if (fd < 0)
        return CDERR_INVALID_DEVICE;
    unsigned last = 0;
    int result = CheckTrack(fd, track, &last);
    if (result != CD_OK)
        return result;
    return EntryMs(fd, track, ms) ? CD_OK : CDERR_HARDWARE;
}

int TrackLength(uint32_t deviceId, uint32_t track, uint32_t* ms)
{
    int fd = Descriptor(deviceId);
    if (fd < 0)
        return CDERR_INVALID_DEVICE;
    unsigned last = 0;
    int result = CheckTrack(fd, track, &last);
    if (result != CD_OK)
        return result;
    uint32_t start = 0, end = 0;
    // A track ends where the next one starts; the last has no successor, so the lead-out marks its
    // end.
    unsigned next = track == last ? CDROM_LEADOUT : track + 1;
    // The order check keeps the unsigned subtraction below from wrapping to a huge length.
    if (!EntryMs(fd, track, &start) || !EntryMs(fd, next, &end) || end < start)
        return CDERR_HARDWARE;
    *ms = end - start;
    return CD_OK;
}

void ToMsf(uint32_t ms, unsigned char* minute, unsigned char* second, unsigned char* frame)
{
    // Whole seconds and the rest are converted apart, since ms * 75 would overflow 32 bits from
    // about 15.9 hours. 150,680 ms gives 11,250 + 51 = 11,301 frames, which is 2:30 and frame 51.
    uint32_t frames = ms / 1000 * FRAMES_PER_SECOND + ms % 1000 * FRAMES_PER_SECOND / 1000;
    *minute = static_cast<unsigned char>(frames / (60 * FRAMES_PER_SECOND));
    *second = static_cast<unsigned char>(frames / FRAMES_PER_SECOND % 60);
    *frame = static_cast<unsigned char>(frames % FRAMES_PER_SECOND);
}

int Play(uint32_t deviceId, uint32_t fromMs, uint32_t toMs)
{
    int fd = Descriptor(deviceId);
    if (fd < 0)
        return CDERR_INVALID_DEVICE;
    // Both ends use the same disc addresses that TrackStart reports, so its result can be passed
    // in as it is.
    cdrom_msf range{};
    ToMsf(fromMs, &range.cdmsf_min0, &range.cdmsf_sec0, &range.cdmsf_frame0);
    ToMsf(toMs, &range.cdmsf_min1, &range.cdmsf_sec1, &range.cdmsf_frame1);
    return ioctl(fd, CDROMPLAYMSF, &range) == 0 ? CD_OK : CDERR_HARDWARE;
}

int Close(uint32_t deviceId)
{
    int fd = Descriptor(deviceId);
    if (fd < 0)
        return CDERR_INVALID_DEVICE;
    // The identifier is dead after this: the system may give the same descriptor number to the
    // next file opened.
    return ::close(fd) == 0 ? CD_OK : CDERR_HARDWARE;
}

// Positional, in the field order of CdBackend; trackStart and trackLength share a type, so the
// compiler would not notice a swap.
const CdBackend linuxBackend = {Open, SetTimeFormatMs, TrackStart, TrackLength, Play, Close};

}  // namespace

const CdBackend* LinuxCd()
{
    return &linuxBackend;
}

}  // namespace tessel::platform
