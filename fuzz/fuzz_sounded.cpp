// Any bytes for the sound bank library: as a WAV file added to a new bank, and
// as a bank from outside, checked and, when it passes, listed and grown by a
// sound.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sounded/sounded.h"
#include "sounded/wav_check.h"

using namespace tessel;

namespace {

void Drop(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The library reads WAV files by path: the input goes into a file in memory.
    static const int descriptor = memfd_create("sound.wav", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    // A log sink that formats every line but prints nothing.
    static const CSoundLogSink previous = CSoundSetLogSink(Drop);
    (void)previous;
    if (descriptor < 0 || size > 0x7FFFFFFF) return 0;
    if (ftruncate(descriptor, 0) != 0 || pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size))
        return 0;

    // As a WAV: placeholder and cut lengths are read to the end of the file,
    // and the copy the bank keeps must pass the strict check whole.
    CSoundAddReport report;
    unsigned char* bank = CSoundCreate();
    if (bank) {
        unsigned char* grown = CSoundAddWave(bank, path.c_str(), 0, &report);
        if (grown) {
            const long held = CSoundCheck(grown, CSoundSize(grown));
            WavFormat format{};
            SSound sound{};
            ReadSSound(SSoundOf(grown, 0), &sound);
            if (held == 0 || CheckWavImage(SDataOf(grown, 0), sound.dataSize, &format) != WAV_OK) std::abort();
            CSoundDiscard(grown);
        } else if (report.bankKept) {
            CSoundDiscard(bank);
        }
    }

    // A bank block of exactly the input's size, as a loader would hand it over.
    const long checked = CSoundCheck(data, static_cast<long>(size));
    if (checked > 0) {
        auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(checked)));
        if (!block) return 0;
        std::memcpy(block, data, static_cast<size_t>(checked));
        log_csound(block);
        unsigned char* grown = CSoundAddWave(block, path.c_str(), 1, &report);
        if (grown) CSoundDiscard(grown);
        else if (report.bankKept) CSoundDiscard(block);
    }
    return 0;
}
