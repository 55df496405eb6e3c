/*
 * Writes a bank to disk as it stands, since the block's bytes are already the file. The bank and
 * the name are checked before the output is opened, and each failure is logged and returns 0 with
 * an error number.
 */
#include "sounded/bank.h"
#include "sounded/log.h"
#include "sounded/sounded.h"

#include "files/output_file.h"

#include <cerrno>

namespace tessel {

int CSoundSave(const unsigned char* bank, const char* fileName, int* error)
{
    int ignored = 0;
    // Lets the code below store through error without testing for null each time.
    if (!error)
        error = &ignored;
    *error = 0;
    SoundedLog("sounded:  Entering CSoundSave\n");
    SoundedLog("  Filename==\"%s\"\n", fileName ? fileName : "");
    if (!CSoundValid(bank)) {
        SoundedLog("Bad CSound arg!\n");
        *error = EINVAL;
        return 0;
    }
    if (!fileName || !*fileName) {
        SoundedLog("Bad filename arg!\n");
        *error = ENOENT;
        return 0;
    }
    log_csound(bank);
    // The old bank stays until the new one is complete.
    platform::OutputFile file;
    if ((*error = platform::OpenOutputFile(fileName, 0, &file)) != 0) {
        SoundedLog("Failed opening output file:  %s\n", fileName);
        return 0;
    }
    long size = static_cast<long>(BankSize(bank));
    SoundedLog("  Writing %ld bytes.\n", size);
    *error = platform::WriteOutput(&file, bank, static_cast<size_t>(size));
    // Closing also follows a failed write, and its result counts only if the write succeeded, so
    // the first error is the one reported.
    const int closed = platform::CloseOutputFile(&file, *error == 0);
    if (*error == 0)
        *error = closed;
    if (*error != 0) {
        SoundedLog("Failed writing output data!\n");
        return 0;
    }
    return 1;
}

}  // namespace tessel
