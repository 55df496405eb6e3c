// Processor identification: what the engine asks of the processor before it
// chooses its mixing routines. A test installs its own backend to play both kinds
// of machine.
#pragma once

namespace tessel::platform {

struct CpuBackend {
    bool (*hasMmx)();
    bool (*hasSsse3)();
};

// True when the processor has the identification instruction and reports MMX.
bool CpuHasMmx();
// True when the processor reports SSSE3 (its byte shuffle lets the packed
// mixer gather a piece's values from one load).
bool CpuHasSsse3();

// Installs a backend; null restores the hardware one. Returns the previous one.
const CpuBackend* SetCpuBackend(const CpuBackend* backend);

}  // namespace tessel::platform
