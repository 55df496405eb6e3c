#include "driver.h"

#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "files/files.h"
#include "merge.h"
#include "messages.h"

namespace tessel::songmerge {

namespace {

// A whole path, as long as the system takes one: a name of 255 characters in
// a directory must fit.
constexpr int kNameSize = PATH_MAX;
constexpr long long kSizeLimit = 1048576;  // the texts name 1048567; the test is against this

struct Options {
    char outputName[kNameSize];
    int blankOrders;
    int blankPatterns;
    bool noSizeLimit;
    bool verbose;  // also tells which stored pattern lengths were wrong
    bool help;
    const char* files[kMaxSongs];
    int fileCount;
};

const char* const kUsage[] = {
    "Usage:  songmerge [options] file1.S3M file2.S3M ...",
    "",
    "Options:",
    "  /BLANKORDERS=n    Insert 'n' blank entries at the beginning",
    "                    of the pattern order list.",
    "  /BLANKPATTERNS=n  Insert 'n' blank patterns at the beginning",
    "                    of the song.",
    "  /NOSIZELIMIT      Don't generate an error if size of output",
    "                    file exceeds 1048567 bytes (many players",
    "                    can't load S3M files with 24-bit MemSegs).",
    "  /OUT=file.S3M     Write merged output to specified file.",
    "                    Default is Merged.S3M.",
    "  /VERBOSE          Enable verbose output (for debugging).",
};

const char* const kClosing[] = {
    "The samples, patterns, and orders from the songs have been merged",
    "into one song.  The song's channel, pan, tempo, and volume settings",
    "have been set to defaults.  You will most likely need to adjust",
    "these.",
};

// The banner's rule is 72 of the code-page box-drawing byte 0xC4; a UTF-8 terminal
// would show that byte as garbage, so there the same line is drawn with U+2500.
void PrintRule(FILE* out) {
    const bool utf8Terminal = isatty(fileno(out)) && strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (int i = 0; i < 72; ++i) fputs(utf8Terminal ? "\xE2\x94\x80" : "\xC4", out);
    fputc('\n', out);
}

void PrintBanner(FILE* out) {
    PrintRule(out);
    fputs("songmerge - Song merge utility - version 2.1\n", out);
    PrintRule(out);
    fputc('\n', out);
}

// Blanks, a sign, then decimal digits up to the first other character; no digits
// give 0. Saturates instead of overflowing, so a huge value stays out of range.
long ParseNumber(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    long sign = 1;
    if (*text == '+' || *text == '-') sign = *text++ == '-' ? -1 : 1;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value < 1000000) value = value * 10 + (*text - '0');
    return sign * value;
}

// Reads one count option; false (after its message) when it lies outside 0 .. 253.
bool ParseCount(const char* argument, const char* value, const char* what, int* count, FILE* out) {
    long number = ParseNumber(value);
    if (number < 0 || number > 253) {
        PrintMessage(out, what, argument);
        return false;
    }
    *count = static_cast<int>(number);
    return true;
}

// Each option sets its field from the text after its word; false after a message.
using OptionSetter = bool (*)(const char* argument, const char* value, Options* options, FILE* out);

bool SetVerbose(const char*, const char*, Options* options, FILE*) {
    options->verbose = true;
    return true;
}

bool SetHelp(const char*, const char*, Options* options, FILE*) {
    options->help = true;
    return true;
}

bool SetNoSizeLimit(const char*, const char*, Options* options, FILE*) {
    options->noSizeLimit = true;
    return true;
}

bool SetOutputName(const char*, const char* value, Options* options, FILE* out) {
    if (strlen(value) >= kNameSize) {
        PrintMessage(out, "Output file name longer than 4095 characters", value);
        return false;
    }
    strcpy(options->outputName, value);
    return true;
}

bool SetBlankOrders(const char* argument, const char* value, Options* options, FILE* out) {
    return ParseCount(argument, value, "Blank orders must be 0 to 253", &options->blankOrders, out);
}

bool SetBlankPatterns(const char* argument, const char* value, Options* options, FILE* out) {
    return ParseCount(argument, value, "Blank patterns must be 0 to 253", &options->blankPatterns, out);
}

struct OptionRule {
    const char* word;
    bool takesValue;  // the word is a prefix ending in '=' and the rest is the value
    OptionSetter set;
};

const OptionRule kOptionRules[] = {
    {"V", false, SetVerbose},
    {"VERBOSE", false, SetVerbose},
    {"NOSIZELIMIT", false, SetNoSizeLimit},
    {"?", false, SetHelp},
    {"H", false, SetHelp},
    {"HELP", false, SetHelp},
    {"-HELP", false, SetHelp},
    {"OUT=", true, SetOutputName},
    {"BLANKORDERS=", true, SetBlankOrders},
    {"BLANKPATTERNS=", true, SetBlankPatterns},
};

// Matched without regard to case: whole words, or prefixes on their full length.
const OptionRule* FindOption(const char* option) {
    for (const OptionRule& rule : kOptionRules) {
        const bool match = rule.takesValue ? strncasecmp(option, rule.word, strlen(rule.word)) == 0
                                           : strcasecmp(option, rule.word) == 0;
        if (match) return &rule;
    }
    return nullptr;
}

// '-' always starts an option; '/' does when an option word follows or when
// the rest names no path.
bool IsOption(const char* argument) {
    return argument[0] == '-' ||
           (argument[0] == '/' && (FindOption(argument + 1) || !platform::IsSlashPath(argument)));
}

bool ParseOption(const char* argument, Options* options, FILE* out) {
    const OptionRule* rule = FindOption(argument + 1);
    if (!rule) {
        PrintMessage(out, "Unrecognized option", argument);
        return false;
    }
    const char* value = argument + 1 + (rule->takesValue ? strlen(rule->word) : 0);
    return rule->set(argument, value, options, out);
}

bool ParseArguments(int argc, const char* const* argv, Options* options, FILE* out) {
    for (int a = 1; a < argc; ++a) {
        const char* argument = argv[a];
        if (IsOption(argument)) {
            if (!ParseOption(argument, options, out)) return false;
        } else if (options->fileCount == kMaxSongs) {
            PrintMessage(out, "Too many input files, the limit is 16", argument);
            return false;
        } else {
            options->files[options->fileCount++] = argument;
        }
    }
    if (options->help) return true;
    if (options->fileCount == 0) {
        PrintMessage(out, "Not enough arguments");
        return false;
    }
    return true;
}

SongImage* NewSongImage(FILE* out) {
    auto* song = static_cast<SongImage*>(calloc(1, sizeof(SongImage)));
    if (!song) {
        PrintMessage(out, "Out of memory");
        return nullptr;
    }
    ClearSongImage(song);
    return song;
}

void FreeSongImage(SongImage* song) {
    ClearSongImage(song);
    free(song);
}

// Writes the merged song under the output name; 0 on success, else the exit code.
int WriteMerged(SongImage* merged, const Options* options, FILE* out) {
    PrintMessage(out, "Writing", options->outputName);
    const int result = SaveS3M(options->outputName, merged, options->noSizeLimit ? 0 : kSizeLimit);
    if (result == 0) return 0;
    if (result == SAVE_OVER_SIZE_LIMIT)
        PrintMessage(out, "Output file would exceed S3M limit of 1048567 bytes!");
    else
        PrintMessage(out, "Failed writing song file", options->outputName,
                     result == SAVE_OUT_OF_REACH ? "Beyond what the S3M format's pointers reach" : strerror(result));
    return 1;
}

// The reader trusts the rows over the stored packed lengths; /VERBOSE tells
// where the two differed.
void ReportWrongLengths(const LoadReport& report, const char* path, FILE* out) {
    for (int n = 0; n < report.wrongLengthCount; ++n) {
        const PatternLengthNote& note = report.wrongLengths[n];
        char text[160];
        snprintf(text, sizeof text, "Pattern %d stores packed length %u, its rows take %u (read to the row ends)",
                 note.pattern, note.stored, note.counted);
        PrintMessage(out, text, path);
    }
}

int LoadAndMerge(const Options* options, MergeRun* run, FILE* out) {
    for (int s = 0; s < options->fileCount; ++s) {
        SongImage* song = NewSongImage(out);
        if (!song) return 1;
        run->songs[run->songCount++] = song;
        PrintMessage(out, "Reading", options->files[s]);
        LoadReport report;
        const bool loaded = LoadS3M(options->files[s], song, &report);
        if (options->verbose) ReportWrongLengths(report, options->files[s], out);
        if (!loaded) {
            PrintMessage(out, "Failed loading song file", options->files[s], report.reason);
            return 1;
        }
    }
    run->merged = NewSongImage(out);
    if (!run->merged) return 1;
    run->blankOrders = options->blankOrders;
    run->blankPatterns = options->blankPatterns;
    if (!MergeSongs(run, out)) {
        PrintMessage(out, "Processing aborted");
        return 1;
    }
    return WriteMerged(run->merged, options, out);
}

void PrintUsage(FILE* out) {
    for (const char* line : kUsage) fprintf(out, "%s\n", line);
}

}  // namespace

int RunSongMerge(int argc, const char* const* argv, FILE* out) {
    PrintBanner(out);
    if (argc < 2) {
        PrintUsage(out);
        return 1;
    }

    Options options{};
    strcpy(options.outputName, "Merged.S3M");
    if (!ParseArguments(argc, argv, &options, out)) return 1;
    if (options.help) {
        PrintUsage(out);
        return 0;
    }

    MergeRun run{};
    int code = LoadAndMerge(&options, &run, out);
    for (int s = 0; s < run.songCount; ++s) FreeSongImage(run.songs[s]);
    if (run.merged) FreeSongImage(run.merged);
    if (code != 0) return code;

    PrintMessage(out, "Completed ok");
    fputc('\n', out);
    for (const char* line : kClosing) fprintf(out, "%s\n", line);
    fputc('\n', out);
    return 0;
}

}  // namespace tessel::songmerge
