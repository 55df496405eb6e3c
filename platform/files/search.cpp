/*
 * Finds the entries of one directory whose names match a wildcard pattern and hands them out one
 * by one. OpenFileSearch reads the directory to its end, sorts the matches and closes it, so
 * NextFileMatch walks a list in memory that later changes on disk do not touch. The open call
 * delivers the first match itself, and the caller ends with CloseFileSearch.
 */
#include "files/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tessel::platform {

struct FileSearch {
    std::vector<FileMatch> matches;
    size_t next = 0;
};

namespace {

bool IsDirectoryEntry(const std::string& directory, const dirent* entry)
{
    // Links and unknown types need stat, which follows a link, so a link to a directory counts as
    // one and a dangling link does not.
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return entry->d_type == DT_DIR;
    struct stat info;
    std::string path = directory + "/" + entry->d_name;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

FileSearch* OpenFileSearch(const char* pattern, FileMatch* first)
{
    if (!pattern || !first)
        return nullptr;
    const char* namePart = pattern;
    for (const char* p = pattern; *p; ++p) {
        if (IsDirectorySeparator(*p))
            namePart = p + 1;
    }
    if (*namePart == '\0')
        return nullptr;
    std::string directory(pattern, static_cast<size_t>(namePart - pattern));
    if (directory.empty())
        directory = ".";

    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return nullptr;
    auto* search = new FileSearch;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (!MatchesFilePattern(namePart, entry->d_name))
            continue;
        FileMatch match{};
        std::snprintf(match.name, sizeof match.name, "%s", entry->d_name);
        match.isDirectory = IsDirectoryEntry(directory, entry);
        search->matches.push_back(match);
    }
    closedir(dir);
    if (search->matches.empty()) {
        delete search;
        return nullptr;
    }
    // readdir promises no order.
    std::sort(search->matches.begin(), search->matches.end(),
              [](const FileMatch& a, const FileMatch& b) { return std::strcmp(a.name, b.name) < 0; });
    NextFileMatch(search, first);
    return search;
}

bool NextFileMatch(FileSearch* search, FileMatch* next)
{
    if (!search || !next || search->next >= search->matches.size())
        return false;
    *next = search->matches[search->next++];
    return true;
}

void CloseFileSearch(FileSearch* search)
{
    delete search;
}

}  // namespace tessel::platform
