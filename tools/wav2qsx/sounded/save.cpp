#include "sounded/bank.h"
#include "sounded/log.h"
#include "sounded/sounded.h"

#include <cstdio>

namespace tessel {

int CSoundSave(const unsigned char* bank, const char* fileName)
{
    SoundedLog("sounded:  Entering CSoundSave\n");
    SoundedLog("  Filename==\"%s\"\n", fileName ? fileName : "");
    if (!CSoundValid(bank)) {
        SoundedLog("Bad CSound arg!\n");
        return 0;
    }
    if (!fileName || !*fileName) {
        SoundedLog("Bad filename arg!\n");
        return 0;
    }
    log_csound(bank);
    std::FILE* file = std::fopen(fileName, "wb");
    if (!file) {
        SoundedLog("Failed opening output file:  %s\n", fileName);
        return 0;
    }
    long size = static_cast<long>(BankSize(bank));
    SoundedLog("  Writing %ld bytes.\n", size);
    bool written = std::fwrite(bank, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    // A full disk may only show when the buffer is flushed at close.
    written = (std::fclose(file) == 0) && written;
    if (!written) {
        SoundedLog("Failed writing output data!\n");
        std::remove(fileName);
        return 0;
    }
    return 1;
}

}  // namespace tessel
