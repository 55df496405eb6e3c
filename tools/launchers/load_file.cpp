/*
 * Reads a regular file whole into memory, shows error messages in a box and recognises the help
 * options. The loader returns its reason as text, which the longer Complain puts in brackets
 * behind a message.
 */
#include "load_file.h"

#include "msgbox/msgbox.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tessel::launchers {

// Returns null on success, and the caller then owns the block and releases it with free. On
// failure the outputs stay null and 0.
const char* LoadWholeFile(const char* path, unsigned char** block, long* size)
{
    *block = nullptr;
    *size = 0;
    if (!path || !*path)
        return "No file name";
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return std::strerror(errno);
    struct stat info {};
    const char* reason = nullptr;
    unsigned char* data = nullptr;
    // Each test runs only if those before it passed. An empty file still gets a one-byte block, so
    // success means a non-null pointer.
    if (fstat(fileno(file), &info) != 0)
        reason = std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        reason = "Is a directory";
    else if (!S_ISREG(info.st_mode))
        reason = "Not a regular file";
    else if (info.st_size > 0x7FFFFFFF)
        reason = "File too large";
    else if (!(data = static_cast<unsigned char*>(std::malloc(info.st_size > 0 ? static_cast<size_t>(info.st_size) : 1))))
        reason = "Out of memory";
    else if (std::fread(data, 1, static_cast<size_t>(info.st_size), file) != static_cast<size_t>(info.st_size))
        reason = "The file cannot be read whole";
    std::fclose(file);
    if (reason) {
        std::free(data);
        return reason;
    }
    *block = data;
    *size = static_cast<long>(info.st_size);
    return nullptr;
}

void Complain(const char* text, const char* caption)
{
    platform::ShowMessageBox(text, caption, platform::MSGBOX_ICON_EXCLAMATION, 0);
}

// The reason must not be null.
void Complain(const char* text, const char* reason, const char* caption)
{
    const std::string line = std::string(text) + " (" + reason + ")";
    Complain(line.c_str(), caption);
}

// Compares exactly, so "-H" is no help word.
bool IsHelpWord(const char* word)
{
    return std::strcmp(word, "-?") == 0 || std::strcmp(word, "/?") == 0 || std::strcmp(word, "-h") == 0 ||
           std::strcmp(word, "--help") == 0;
}

}  // namespace tessel::launchers
