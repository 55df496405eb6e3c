/*
 * Carries one buffer through open, write and close, where a failed write makes the close discard
 * the temporary file instead of renaming it.
 */
#include "files/output_file.h"

namespace tessel::platform {

int WriteOutputBytes(const char* target, const void* bytes, size_t size, uint32_t flags)
{
    OutputFile file;
    if (const int error = OpenOutputFile(target, flags, &file); error != 0)
        return error;
    const int error = WriteOutput(&file, bytes, size);
    const int closeError = CloseOutputFile(&file, error == 0);
    return error != 0 ? error : closeError;
}

}  // namespace tessel::platform
