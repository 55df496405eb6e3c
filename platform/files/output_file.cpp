#include "files/output_file.h"
#include "signals/stop_signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace tessel::platform {

namespace {

// The kernel's own limit on links followed in one path.
constexpr int MAX_LINK_HOPS = 40;
constexpr size_t SUFFIX_CHARS = 7;

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file they name, which need not exist yet.
int ResolveLinks(const char* target, std::string* resolved)
{
    std::string path = target;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *resolved = path;
            return 0;
        }
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0)
            return errno;
        if (static_cast<size_t>(length) >= link.size())
            return ENAMETOOLONG;
        link.resize(static_cast<size_t>(length));
        path = link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
    }
    return ELOOP;
}

// A hidden name beside `path` that is new on every call: the target's name cut
// so that the dot, the cut name, a dot and the suffix fit the name limit.
std::string TemporaryName(const std::string& path, size_t nameLimit)
{
    static std::atomic<uint64_t> counter{0};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t seed = (static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32)) +
                    counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
    std::string suffix(SUFFIX_CHARS, '0');
    for (char& c : suffix) {
        c = digits[seed % 62];
        seed /= 62;
    }
    const std::string name = NameOf(path);
    const size_t keep = std::min(name.size(), nameLimit - SUFFIX_CHARS - 2);
    return DirectoryOf(path) + "/." + name.substr(0, keep) + "." + suffix;
}

size_t NameLimit(const std::string& directory)
{
    const long limit = pathconf(directory.c_str(), _PC_NAME_MAX);
    // Names shorter than the suffix leave no room to tell files apart.
    return limit >= 16 ? static_cast<size_t>(limit) : 255;
}

// Creates the temporary file, with the old file's owner and permissions when
// there is one; -1 and errno when the directory takes no new file.
int CreateTemporary(OutputFile* file, const struct stat* old)
{
    const size_t limit = NameLimit(DirectoryOf(file->path));
    if (NameOf(file->path).size() > limit) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        file->temporary = TemporaryName(file->path, limit);
        const int descriptor = open(file->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                    old ? 0600 : 0666);
        if (descriptor < 0 && errno == EEXIST)
            continue;
        if (descriptor >= 0 && old) {
            // Owner first: a change of owner clears the set-id bits.
            if (fchown(descriptor, old->st_uid, old->st_gid) != 0) {
                // Only root may give a file away; the user's own file stays the user's.
            }
            fchmod(descriptor, old->st_mode & 07777);
        }
        if (descriptor < 0)
            file->temporary.clear();
        else
            file->forcedStopHandle = RemoveOnForcedStop(file->temporary.c_str());
        return descriptor;
    }
    file->temporary.clear();
    errno = EEXIST;
    return -1;
}

int OpenRegular(OutputFile* file, const struct stat* old)
{
    if (old) {
        // The permission a plain write would need, asked of the file itself.
        const int probe = open(file->path.c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0)
            return errno;
        close(probe);
    }
    file->regular = true;
    file->descriptor = CreateTemporary(file, old);
    if (file->descriptor >= 0)
        return 0;
    const int error = errno;
    if (!old || (error != EACCES && error != EPERM))
        return error;
    // The directory takes no new file but the file may be written: in place.
    file->descriptor = open(file->path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return file->descriptor >= 0 ? 0 : errno;
}

}  // namespace

int OpenOutputFile(const char* target, uint32_t flags, OutputFile* file)
{
    *file = OutputFile{};
    file->flags = flags;
    if (target == nullptr || *target == '\0')
        return ENOENT;
    // A size limit then fails the write with EFBIG, which is reported and cleaned up.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const int error = ResolveLinks(target, &file->path); error != 0)
        return error;
    struct stat info {};
    if (stat(file->path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return errno;
        // A link the kernel follows to something no path names (the pipe or the
        // deleted file behind /dev/stdout): that object takes the stream in place.
        if (stat(target, &info) == 0 && !S_ISDIR(info.st_mode)) {
            file->path = target;
            file->descriptor = open(target, O_WRONLY | O_CLOEXEC | (S_ISREG(info.st_mode) ? O_TRUNC : 0));
            return file->descriptor >= 0 ? 0 : errno;
        }
        return OpenRegular(file, nullptr);
    }
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (S_ISREG(info.st_mode))
        return OpenRegular(file, &info);
    // A device or FIFO takes the stream itself; opening a FIFO waits for its reader.
    file->descriptor = open(file->path.c_str(), O_WRONLY | O_CLOEXEC);
    return file->descriptor >= 0 ? 0 : errno;
}

void AdoptOutputDescriptor(int descriptor, OutputFile* file)
{
    *file = OutputFile{};
    file->descriptor = descriptor;
    file->owned = false;
}

std::FILE* OutputStream(OutputFile* file)
{
    if (file->stream == nullptr && file->descriptor >= 0) {
        // A stream over a copy, so closing it leaves an adopted descriptor open.
        const int descriptor = file->owned ? file->descriptor : dup(file->descriptor);
        if (descriptor < 0)
            return nullptr;
        file->stream = fdopen(descriptor, "wb");
        if (file->stream == nullptr && !file->owned)
            close(descriptor);
    }
    return file->stream;
}

int WriteAllBytes(int descriptor, const void* bytes, size_t size)
{
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t written = write(descriptor, at, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        at += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

int WriteAllParts(int descriptor, iovec* parts, int count)
{
    while (count > 0) {
        if (parts->iov_len == 0) {
            ++parts;
            --count;
            continue;
        }
        ssize_t written = writev(descriptor, parts, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (; count > 0 && static_cast<size_t>(written) >= parts->iov_len; ++parts, --count)
            written -= static_cast<ssize_t>(parts->iov_len);
        if (count > 0) {
            parts->iov_base = static_cast<uint8_t*>(parts->iov_base) + written;
            parts->iov_len -= static_cast<size_t>(written);
        }
    }
    return 0;
}

int WriteOutput(OutputFile* file, const void* bytes, size_t size)
{
    if (file->stream != nullptr) {
        errno = 0;
        return std::fwrite(bytes, 1, size, file->stream) == size ? 0 : (errno != 0 ? errno : EIO);
    }
    return WriteAllBytes(file->descriptor, bytes, size);
}

int CloseOutputFile(OutputFile* file, bool complete)
{
    int error = 0;
    if (file->stream != nullptr) {
        if (std::fclose(file->stream) != 0)
            error = errno;
        file->stream = nullptr;
        if (file->owned)
            file->descriptor = -1;
    }
    if (file->owned && file->descriptor >= 0 && close(file->descriptor) != 0 && errno != EINTR)
        error = errno;
    file->descriptor = -1;
    if (!complete)
        error = 0;
    const bool failed = !complete || error != 0;
    if (!file->temporary.empty()) {
        if (!failed && rename(file->temporary.c_str(), file->path.c_str()) != 0)
            error = errno;
        if (failed || error != 0)
            unlink(file->temporary.c_str());
        ForgetOnForcedStop(file->forcedStopHandle);
        file->forcedStopHandle = -1;
        file->temporary.clear();
    }
    if ((failed || error != 0) && file->regular && (file->flags & OUTPUT_DELETE_ON_FAILURE))
        unlink(file->path.c_str());
    return error;
}

}  // namespace tessel::platform
