#include "cpu/cpu.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tessel::platform {
namespace {

// A feature bit of function 1: in EDX when `inEdx`, else in ECX. __get_cpuid
// answers false where the identification instruction or function 1 is missing.
bool FeatureBit(bool inEdx, unsigned bit)
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return ((inEdx ? edx : ecx) >> bit) & 1u;
#else
    (void)inEdx;
    (void)bit;
    return false;
#endif
}

bool HardwareHasMmx() { return FeatureBit(true, 23); }
bool HardwareHasSsse3() { return FeatureBit(false, 9); }

const CpuBackend hardwareBackend = {HardwareHasMmx, HardwareHasSsse3};
const CpuBackend* current = &hardwareBackend;

}  // namespace

bool CpuHasMmx()
{
    return current->hasMmx();
}

bool CpuHasSsse3()
{
    return current->hasSsse3();
}

const CpuBackend* SetCpuBackend(const CpuBackend* backend)
{
    const CpuBackend* previous = current;
    current = backend ? backend : &hardwareBackend;
    return previous;
}

}  // namespace tessel::platform
