/*
 * Turns the inputs of a command line into one flat list of module files, with error lines beside
 * it. Expand calls itself for what it finds: a folder is listed and sorted, a playlist is read
 * into entries, and other names are added as they are. One InputList is shared by the whole
 * recursion, so files stay in the order of the inputs and an error in one branch does not stop the
 * others. A file named twice is listed twice.
 */
#include "playlist.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tesselplay {

namespace {

namespace fs = std::filesystem;

// Playlists and folders within one another, followed no deeper than this (a
// playlist naming itself would go on for ever).
constexpr int MAX_DEPTH = 8;

const char* const MODULE_EXTENSIONS[] = {".mod", ".nst", ".s3m", ".xm",  ".it",  ".stm", ".far",
                                         ".mtm", ".ptm", ".ult", ".669", ".am"};

bool EndsWith(const std::string& text, const char* ending)
{
    const size_t length = std::strlen(ending);
    // The length test comes first because the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "file:///music/a%20b.mod" as a path; other lines as they are.
std::string EntryPath(std::string line, const fs::path& base)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    if (line.compare(0, 7, "file://") == 0) {
        std::string path;
        for (size_t i = 7; i < line.size(); ++i) {
            // Both digits must be there and be hexadecimal, else the '%' is kept as an ordinary
            // character, as in "50%" or "%zz". "%20" gives 2 * 16 + 0 = 32, a space.
            if (line[i] == '%' && i + 2 < line.size() && HexValue(line[i + 1]) >= 0 && HexValue(line[i + 2]) >= 0) {
                path += static_cast<char>(HexValue(line[i + 1]) * 16 + HexValue(line[i + 2]));
                i += 2;
            } else {
                path += line[i];
            }
        }
        // "file://host/path": only this machine's files are read.
        line = path.empty() || path[0] == '/' ? path : path.substr(std::min(path.find('/'), path.size()));
    }
    if (line.empty() || line[0] == '/')
        return line;
    return (base / line).string();
}

// The entries of an .m3u (one a line, '#' lines are comments) or a .pls
// ("FileN=path" lines).
std::vector<std::string> PlaylistEntries(const std::string& path, bool pls)
{
    std::vector<std::string> entries;
    std::ifstream in(path);
    const fs::path base = fs::path(path).parent_path();
    std::string line;
    while (std::getline(in, line)) {
        if (pls) {
            const size_t equals = line.find('=');
            // Keeps "File1=a.mod" and skips lines such as "NumberOfEntries=1". The cut is at the
            // first '=', so a path may hold more of them.
            if (equals == std::string::npos || strncasecmp(line.c_str(), "file", 4) != 0)
                continue;
            line = line.substr(equals + 1);
        } else if (!line.empty() && line[0] == '#') {
            continue;
        }
        const std::string entry = EntryPath(line, base);
        if (!entry.empty())
            entries.push_back(entry);
    }
    return entries;
}

void Expand(const std::string& input, int depth, InputList& list)
{
    std::error_code error;
    const bool playlist = EndsWith(input, ".m3u") || EndsWith(input, ".m3u8") || EndsWith(input, ".pls");
    // Inputs start at depth 0 and depth 8 is still opened. A playlist that names itself is
    // therefore reported at depth 9, and its other entries are still taken.
    if (depth > MAX_DEPTH) {
        list.errors.push_back("playlists or folders nested too deep:  " + input);
        return;
    }
    // Asked before the playlist test below, so a folder called "old.m3u" is opened as a folder.
    if (fs::is_directory(input, error)) {
        std::vector<std::string> files, folders;
        for (const auto& entry : fs::directory_iterator(input, error)) {
            const std::string path = entry.path().string();
            if (entry.is_directory(error))
                folders.push_back(path);
            else if (HasModuleExtension(path))
                files.push_back(path);
        }
        if (error) {
            list.errors.push_back(std::string("cannot read the folder (") + error.message() + "):  " + input);
            return;
        }
        // The directory iterator promises no order; sorting makes the play order the same on each
        // run.
        std::sort(files.begin(), files.end());
        std::sort(folders.begin(), folders.end());
        const size_t before = list.files.size();
        list.files.insert(list.files.end(), files.begin(), files.end());
        for (const std::string& folder : folders)
            Expand(folder, depth + 1, list);
        // Only a folder given directly is reported as empty. Subfolders without modules are common
        // and are passed over in silence.
        if (depth == 0 && list.files.size() == before)
            list.errors.push_back("the folder holds no module files:  " + input);
        return;
    }
    // Neither existence nor extension is checked here, so a missing file stays in the list; the
    // extension filter is for folder contents alone.
    if (!playlist) {
        list.files.push_back(input);
        return;
    }
    std::ifstream probe(input);
    if (!probe) {
        list.errors.push_back(std::string("cannot open the playlist (") + std::strerror(errno) + "):  " + input);
        return;
    }
    const std::vector<std::string> entries = PlaylistEntries(input, EndsWith(input, ".pls"));
    if (entries.empty()) {
        list.errors.push_back("the playlist names no files:  " + input);
        return;
    }
    for (const std::string& entry : entries)
        Expand(entry, depth + 1, list);
}

}  // namespace

bool HasModuleExtension(const std::string& path)
{
    for (const char* extension : MODULE_EXTENSIONS)
        if (EndsWith(path, extension))
            return true;
    return false;
}

InputList ExpandInputs(const std::vector<std::string>& inputs)
{
    InputList list;
    for (const std::string& input : inputs)
        Expand(input, 0, list);
    return list;
}

}  // namespace tesselplay
