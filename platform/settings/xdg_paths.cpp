/*
 * Works out the user's base directories and gives the settings code its two disk operations,
 * making a directory path and replacing a file.
 */
#include "settings/xdg_paths.h"

#include "files/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace tessel::platform {
namespace {

std::string FromEnvironment(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    // Only an absolute path is accepted; a relative or empty one falls back to the home directory.
    if (value && *value == '/')
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + fallbackUnderHome;
}

}  // namespace

std::string XdgConfigHome()
{
    return FromEnvironment("XDG_CONFIG_HOME", "/.config");
}

std::string XdgDataHome()
{
    return FromEnvironment("XDG_DATA_HOME", "/.local/share");
}

bool MakeDirectories(const std::string& path)
{
    // Creates parents from the top down: "/a/b/c" tries "/", "/a" and "/a/b" here, and the full
    // path after the loop.
    for (size_t slash = 1; slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    // EEXIST also comes from a plain file of that name, so the type is checked.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteFileAtomically(const std::string& path, const std::string& contents)
{
    OutputFile file;
    if (OpenOutputFile(path.c_str(), 0, &file) != 0)
        return false;
    const bool written = WriteOutput(&file, contents.data(), contents.size()) == 0;
    return CloseOutputFile(&file, written) == 0 && written;
}

}  // namespace tessel::platform
