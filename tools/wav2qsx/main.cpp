/*
 * Runs the command line in two passes over the arguments. The first handles options and counts
 * inputs, so a bad option or a help request ends the run before a file is converted, and a verbose
 * option also applies to inputs named before it. The second treats each input as a file pattern
 * and converts its matches one by one. A failed conversion is remembered rather than stopping the
 * run, and the exit code reports it at the end.
 */
#include "wav2qsx.h"

#include "files/files.h"

#include <strings.h>

#include <cstdio>
#include <string>

using namespace tessel;
using namespace tessel::wav2qsx;

namespace {

const char helpText[] =
    "WAV2QSX version 1.02\n"
    "\n"
    "This program converts Microsoft WAV audio files into Corvane sound\n"
    "effect (QSX) files, in the one-shot playback mode.\n"
    "\n"
    "Usage:  wav2qsx [options] filename.wav ...\n"
    "\n"
    "Options:\n"
    "   -?, -help       Display this information and terminate.\n"
    "   -v, -verbose    Enable verbose output mode.\n"
    "\n"
    "Examples:\n"
    "   wav2qsx sound1.wav    Convert sound1.wav to sound1.qsx\n"
    "   wav2qsx *.wav         Convert all wav files in current directory\n";

enum OptionKind { OPTION_NONE, OPTION_HELP, OPTION_VERBOSE, OPTION_UNKNOWN };

// The caller strips one leading character, so "--help" arrives as "-help" and is accepted, while
// "--verbose" is unknown. Case does not matter. An empty word, from a lone "-", is unknown too.
OptionKind KnownOption(const char* word)
{
    if (strcasecmp(word, "?") == 0 || strcasecmp(word, "help") == 0 || strcasecmp(word, "h") == 0 ||
        strcasecmp(word, "-help") == 0)
        return OPTION_HELP;
    if (strcasecmp(word, "v") == 0 || strcasecmp(word, "verbose") == 0)
        return OPTION_VERBOSE;
    return OPTION_UNKNOWN;
}

// '-' always starts an option. '/' does too, but on this system it also starts
// every absolute path: a '/' argument that names no option is an input when
// it is a path.
OptionKind ClassifyArgument(const char* argument)
{
    if (argument[0] == '-')
        return KnownOption(argument + 1);
    if (argument[0] == '/') {
        // Option names win over paths: "/v" turns on verbose output even if a file of that name
        // exists.
        OptionKind kind = KnownOption(argument + 1);
        return kind == OPTION_UNKNOWN && platform::IsSlashPath(argument) ? OPTION_NONE : kind;
    }
    return OPTION_NONE;
}

// The pattern up to and including its last directory separator; a leading
// '/' is the root directory and counts too.
std::string DirectoryPrefix(const std::string& pattern)
{
    for (size_t i = pattern.size(); i-- > 0;) {
        if (platform::IsDirectorySeparator(pattern[i]))
            return pattern.substr(0, i + 1);
    }
    return std::string();
}

// True when the pattern matched and every match converted.
bool ConvertPattern(const std::string& pattern, bool verbose)
{
    if (verbose)
        Message("Matching", pattern.c_str());
    std::string prefix = DirectoryPrefix(pattern);
    platform::FileMatch match;
    platform::FileSearch* search = platform::OpenFileSearch(pattern.c_str(), &match);
    if (!search) {
        Message("No match", pattern.c_str());
        return false;
    }
    bool allConverted = true;
    // The open call has already filled in the first match, hence the test at the bottom.
    do {
        std::string path = prefix + match.name;
        if (verbose)
            Message("Processing", path.c_str());
        if (!ConvertFile(path, verbose))
            allConverted = false;
    } while (platform::NextFileMatch(search, &match));
    platform::CloseFileSearch(search);
    return allConverted;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(helpText, stdout);
        // Running with no arguments shows the help but counts as a failure; an explicit help
        // option returns 0.
        return 1;
    }
    bool verbose = false;
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        switch (ClassifyArgument(argv[i])) {
        case OPTION_HELP:
            std::fputs(helpText, stdout);
            return 0;
        case OPTION_VERBOSE:
            verbose = true;
            Message("Verbose output enabled");
            break;
        case OPTION_UNKNOWN:
            Message("Unrecognized option", argv[i]);
            return 1;
        case OPTION_NONE:
            ++inputs;
            break;
        }
    }
    if (inputs == 0) {
        Message("Not enough arguments");
        return 1;
    }
    bool failed = false;
    for (int i = 1; i < argc; ++i) {
        // Options took effect in the first pass and are skipped here.
        if (ClassifyArgument(argv[i]) == OPTION_NONE && !ConvertPattern(argv[i], verbose))
            failed = true;
    }
    if (failed) {
        if (verbose)
            Message("Exiting with errors");
        return 1;
    }
    if (verbose)
        Message("Completed successfully");
    return 0;
}
