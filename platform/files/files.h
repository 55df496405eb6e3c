// Kernel file services the tools expect: a file search by pattern, the path of
// the running program, and deletion of a named file.
//
// Patterns follow the conventions the tools were written for: the part after
// the last '/' is matched against the names in the directory before it (the
// current directory when there is none), '*' stands for any run of characters,
// '?' for exactly one, and letters match without regard to case, so a quoted
// "*.WAV" finds boom.wav. Wildcards in the directory part are not expanded.
#pragma once

#include <cstddef>

namespace tessel::platform {

constexpr int FILE_MATCH_NAME_SIZE = 256;   // a Linux file name and its NUL

struct FileMatch {
    char name[FILE_MATCH_NAME_SIZE];        // the file name alone, no directory
    bool isDirectory;
};

struct FileSearch;

// True when `name` matches `pattern` ('*', '?', letters without regard to case).
bool MatchesFilePattern(const char* pattern, const char* name);

// The separator between a directory and a name in a path on this system.
bool IsDirectorySeparator(char c);

// Starts a search and fills `first`; null when nothing matches or the directory
// cannot be read. Matches come in byte order of their names; "." and ".." never.
FileSearch* OpenFileSearch(const char* pattern, FileMatch* first);
// Fills `next` and returns true while matches remain.
bool NextFileMatch(FileSearch* search, FileMatch* next);
void CloseFileSearch(FileSearch* search);

// Writes the running program's full path, NUL-terminated, into `buffer`;
// returns its length, or 0 when it cannot be found or does not fit.
size_t GetModuleFilePath(char* buffer, size_t size);

// The tools take options after '-' or '/', and '/' also starts every absolute
// path: an argument after '/' is a path when it names something that exists or
// holds a further '/', and otherwise an option word.
bool IsSlashPath(const char* argument);

// Deletes a file (never a directory); true on success.
bool DeleteNamedFile(const char* path);

}  // namespace tessel::platform
