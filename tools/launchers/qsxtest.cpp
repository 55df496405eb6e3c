// qsxtest: hands a sound bank or a music module to the test library for
// playback, and may delete the file after a successful test. Exit code 0 when
// the test ran to its end, 1 otherwise.
#include "files/files.h"
#include "load_file.h"
#include "qsx_libraries.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tessel;
using namespace tessel::launchers;

namespace {

const char caption[] = "Error!";
const char usage[] =
    "Usage:  qsxtest [-music] [-fullui] [-delete] file\n"
    "\n"
    "Plays a sound bank, or a music module (.mod, .s3m, .it, or -music), through\n"
    "the test library; -fullui with its user interface, -delete removes the file\n"
    "after a test that ran to its end.\n";
constexpr int MAX_WORDS = 9;
constexpr size_t MAX_FILE_NAME = 255;

struct TestRequest {
    std::string fileName;
    bool music = false;
    bool fullUi = false;
    bool deleteAfter = false;
};

enum OptionKind { OPTION_NONE, OPTION_MUSIC, OPTION_FULLUI, OPTION_DELETE, OPTION_UNKNOWN };

OptionKind KnownOption(const char* word)
{
    if (strcasecmp(word, "MUSIC") == 0)
        return OPTION_MUSIC;
    if (strcasecmp(word, "FULLUI") == 0)
        return OPTION_FULLUI;
    if (strcasecmp(word, "DELETE") == 0)
        return OPTION_DELETE;
    return OPTION_UNKNOWN;
}

// '-' always starts an option; '/' also starts every absolute path here, so a
// '/' word that names no option is the file name when it is a path.
OptionKind ClassifyWord(const char* word)
{
    if (word[0] == '-')
        return KnownOption(word + 1);
    if (word[0] == '/') {
        OptionKind kind = KnownOption(word + 1);
        return kind == OPTION_UNKNOWN && platform::IsSlashPath(word) ? OPTION_NONE : kind;
    }
    return OPTION_NONE;
}

bool EndsWithNoCase(const std::string& name, const char* ending)
{
    size_t length = std::strlen(ending);
    return name.size() >= length && strcasecmp(name.c_str() + name.size() - length, ending) == 0;
}

bool IsMusicName(const std::string& name)
{
    return (name.size() > 3 && (EndsWithNoCase(name, ".s3m") || EndsWithNoCase(name, ".mod"))) ||
           (name.size() > 2 && EndsWithNoCase(name, ".it"));
}

// Fills the request from the words; false after showing why it cannot run.
bool ParseWords(int count, char** words, TestRequest* request)
{
    if (count == 0) {
        Complain("This program must be invoked by CorvaneEd.", caption);
        return false;
    }
    bool haveName = false;
    for (int i = 0; i < count; ++i) {
        switch (ClassifyWord(words[i])) {
        case OPTION_MUSIC:
            request->music = true;
            break;
        case OPTION_FULLUI:
            request->fullUi = true;
            break;
        case OPTION_DELETE:
            request->deleteAfter = true;
            break;
        case OPTION_UNKNOWN:
            Complain("Unrecognized option.", words[i], caption);
            return false;
        case OPTION_NONE:
            if (haveName) {
                Complain("Too many arguments.", caption);
                return false;
            }
            haveName = true;
            request->fileName = words[i];
            break;
        }
    }
    if (IsMusicName(request->fileName))
        request->music = true;
    return true;
}

// True when the library finished the test; the full user interface reports its
// own failures after it has started.
bool RunTest(const TestRequest& request, const unsigned char* data, long size)
{
    const char* name = request.fileName.c_str();
    if (request.fullUi) {
        if (!QsxTestInit()) {
            Complain("Failed initializing audio test!", caption);
            return false;
        }
        bool done = QsxTestRegister(data, size, name) && QsxTestStart();
        QsxTestExit();
        return done;
    }
    if (!QsxTest(data, size, name, request.music ? 1 : 0)) {
        Complain("Playback aborted!", caption);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && IsHelpWord(argv[1])) {
        std::fputs(usage, stdout);
        return 0;
    }
    // The shell has already split the command line into words.
    int count = argc - 1 < MAX_WORDS ? argc - 1 : MAX_WORDS;
    TestRequest request;
    if (!ParseWords(count, argv + 1, &request))
        return 1;
    unsigned char* data = nullptr;
    long size = 0;
    const char* reason = request.fileName.size() > MAX_FILE_NAME ? "File name longer than 255 characters"
                                                                 : LoadWholeFile(request.fileName.c_str(), &data, &size);
    if (reason) {
        Complain("Failed loading input file!", reason, caption);
        return 1;
    }
    bool done = RunTest(request, data, size);
    std::free(data);
    if (done && request.deleteAfter)
        platform::DeleteNamedFile(request.fileName.c_str());
    return done ? 0 : 1;
}
