// qsxed: hands a QSX bank to the editor library and writes what it gives back
// to "QsxEd.qsx" in the current directory. The whole command line is the file
// name, so a path with blanks needs no quotes.
#include "load_file.h"
#include "qsx_libraries.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tessel::launchers;

namespace {

const char caption[] = "QsxEd";
const char outputName[] = "QsxEd.qsx";

// A failed write leaves no half-written output behind.
bool WriteOutput(const void* data, int length)
{
    std::FILE* file = std::fopen(outputName, "wb");
    if (!file)
        return false;
    bool written = std::fwrite(data, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    written = (std::fclose(file) == 0) && written;
    if (!written)
        std::remove(outputName);
    return written;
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
        return 0;
    }
    unsigned char* bank = nullptr;
    long size = 0;
    if (!LoadWholeFile(fileName.c_str(), &bank, &size)) {
        Complain("Failed loading input file!", caption);
        return 0;
    }
    void* edited = nullptr;
    int editedLength = 0;
    if (QsxEdit(bank, &edited, &editedLength)) {
        if (!edited || editedLength < 1 || !WriteOutput(edited, editedLength))
            Complain("Failed writing output file!", caption);
    }
    std::free(bank);
    return 0;
}
