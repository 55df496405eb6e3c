/*
 * Chooses the backend for a lookup by name: an installed one wins over the environment variable,
 * which is read again on each call.
 */
#include "audio/direct_sound.h"

#include <cstdlib>
#include <cstring>

namespace tessel::platform {
namespace {
const DirectSoundBackend* installed = nullptr;
}

const DirectSoundBackend* LookUpDirectSound(const char* library, const char* entry)
{
    if (!library || !entry || std::strcmp(library, "DSOUND.DLL") != 0 ||
        std::strcmp(entry, "DirectSoundCreate") != 0)
        return nullptr;
    if (installed)
        return installed;
    const char* mode = std::getenv("TESSEL_DIRECTSOUND");
    if (mode && std::strcmp(mode, "absent") == 0)
        return nullptr;
    return SdlDirectSound(mode && std::strcmp(mode, "emulated") == 0);
}

void SetDirectSoundBackend(const DirectSoundBackend* backend)
{
    // Only the pointer is kept, so the backend must outlive its installation.
    installed = backend;
}

}  // namespace tessel::platform
