/*
 * Finds the running program's path, tells slash options from absolute paths and deletes files.
 */
#include "files/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace tessel::platform {

size_t GetModuleFilePath(char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    ssize_t length = readlink("/proc/self/exe", buffer, size);
    // A link that fills the whole buffer may have been cut.
    if (length <= 0 || static_cast<size_t>(length) >= size) {
        buffer[0] = '\0';
        return 0;
    }
    buffer[length] = '\0';
    return static_cast<size_t>(length);
}

bool IsSlashPath(const char* argument)
{
    if (!argument || argument[0] != '/')
        return false;
    struct stat info {};
    // The argument "/a/b" is a path by its second slash alone; "/h" is one only if it exists, and
    // lstat lets a dangling link count.
    return std::strchr(argument + 1, '/') != nullptr || lstat(argument, &info) == 0;
}

bool DeleteNamedFile(const char* path)
{
    return path && *path && unlink(path) == 0;
}

}  // namespace tessel::platform
