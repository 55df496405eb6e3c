/*
 * Creates the temporary file in the target's own folder, so that the closing rename stays within
 * one file system and swaps the file in as one step. A successful OpenPending must be followed by
 * exactly one ClosePending, which frees the stream and clears the pointer.
 */
#include "pending_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tesselplay {

int OpenPending(const std::string& target, PendingFile& pending)
{
    pending.target = target;
    pending.temporary = target + ".XXXXXX";
    const int descriptor = mkstemp(pending.temporary.data());
    if (descriptor < 0)
        return errno;
    // The finished file gets the permissions any new file of the user gets.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once. mkstemp gives mode 0600;
    // a mask of 022 turns 0666 into 0644.
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    pending.file = fdopen(descriptor, "wb");
    if (pending.file == nullptr) {
        const int error = errno;
        close(descriptor);
        unlink(pending.temporary.c_str());
        return error;
    }
    return 0;
}

int ClosePending(PendingFile& pending, bool complete)
{
    int error = 0;
    // Closing writes out buffered data, so a full disk may show only here; the old target is then
    // kept.
    if (std::fclose(pending.file) != 0)
        error = errno;
    pending.file = nullptr;
    if (complete && error == 0 && std::rename(pending.temporary.c_str(), pending.target.c_str()) != 0)
        error = errno;
    if (!complete || error != 0)
        unlink(pending.temporary.c_str());
    return error;
}

}  // namespace tesselplay
