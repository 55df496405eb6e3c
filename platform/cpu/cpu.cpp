#include "cpu/cpu.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tessel::platform {
namespace {

// Feature bit 23 of function 1. __get_cpuid answers false where the
// identification instruction or function 1 is missing.
bool HardwareHasMmx()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx >> 23) & 1u;
#else
    return false;
#endif
}

const CpuBackend hardwareBackend = {HardwareHasMmx};
const CpuBackend* current = &hardwareBackend;

}  // namespace

bool CpuHasMmx()
{
    return current->hasMmx();
}

const CpuBackend* SetCpuBackend(const CpuBackend* backend)
{
    const CpuBackend* previous = current;
    current = backend ? backend : &hardwareBackend;
    return previous;
}

}  // namespace tessel::platform
