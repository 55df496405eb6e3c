#include "files/files.h"

namespace tessel::platform {
namespace {

char Fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool IsDirectorySeparator(char c)
{
    return c == '/';
}

// Iterative match with one backtrack point: the last '*' seen absorbs one more
// character whenever the rest fails, which is linear enough for file names and
// cannot blow the stack on a long pattern.
bool MatchesFilePattern(const char* pattern, const char* name)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && Fold(*pattern) == Fold(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

}  // namespace tessel::platform
