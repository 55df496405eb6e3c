// qsxed: hands a QSX bank to the editor library and writes what it gives back
// to "QsxEd.qsx" in the current directory. The whole command line is the file
// name, so a path with blanks needs no quotes. Exit code 0 when the edited
// bank was written, 1 otherwise.
#include "files/output_file.h"
#include "load_file.h"
#include "qsx_libraries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tessel;
using namespace tessel::launchers;

namespace {

const char caption[] = "QsxEd";
const char outputName[] = "QsxEd.qsx";

const char usage[] =
    "Usage:  qsxed bank.qsx\n"
    "\n"
    "Hands the sound bank to the editor library and writes the bank it gives\n"
    "back to QsxEd.qsx in the current directory. The whole command line is the\n"
    "file name.\n";

// 0 when the editor's bank was written; the old QsxEd.qsx stays until then.
int WriteEdited(const void* data, int length)
{
    if (!data || length < 1) {
        Complain("Failed writing output file!", caption);
        return 1;
    }
    const int error = platform::WriteOutputBytes(outputName, data, static_cast<size_t>(length), 0);
    if (error != 0) {
        Complain("Failed writing output file!", std::strerror(error), caption);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string fileName;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            fileName += ' ';
        fileName += argv[i];
    }
    if (fileName.empty()) {
        Complain("No QSX filename specified on command line!", caption);
        return 1;
    }
    if (IsHelpWord(fileName.c_str())) {
        std::fputs(usage, stdout);
        return 0;
    }
    unsigned char* bank = nullptr;
    long size = 0;
    if (const char* reason = LoadWholeFile(fileName.c_str(), &bank, &size)) {
        Complain("Failed loading input file!", reason, caption);
        return 1;
    }
    void* edited = nullptr;
    int editedLength = 0;
    // Nothing to save is no bank written: the editor has said why.
    const int code = QsxEdit(bank, size, &edited, &editedLength) ? WriteEdited(edited, editedLength) : 1;
    std::free(bank);
    return code;
}
