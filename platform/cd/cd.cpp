/*
 * Chooses the CD backend: the one installed, or the Linux driver while the pointer is null.
 */
#include "cd/cd.h"

namespace tessel::platform {
namespace {
const CdBackend* current = nullptr;
}

const CdBackend* CurrentCd()
{
    return current ? current : LinuxCd();
}

const CdBackend* SetCdBackend(const CdBackend* backend)
{
    const CdBackend* previous = CurrentCd();
    current = backend;
    return previous;
}

}  // namespace tessel::platform
