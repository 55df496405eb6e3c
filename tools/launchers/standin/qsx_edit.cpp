// The stand-in editor library: it lists the bank and hands back an unchanged
// copy.
//
// The bank's size comes from its content and is checked against the length
// the call gives: a bank that claims more than it was handed is refused, never
// read past its end.
#include "qsx_libraries.h"
#include "sounded/sounded.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tessel;

namespace {

// The editor owns what it returns: the last result lives until the next call
// or until the library is unloaded.
struct EditedBank {
    void* block = nullptr;
    ~EditedBank() { std::free(block); }
};
EditedBank lastResult;

// The bank listing without the library's own trace lines.
void PrintListingLine(const char* line)
{
    if (std::strncmp(line, "sounded:", 8) != 0)
        std::fputs(line, stdout);
}

}  // namespace

extern "C" int QsxEdit(const void* bank, long length, void** editedBank, int* editedLength)
{
    if (!bank || !editedBank || !editedLength)
        return 0;
    const auto* block = static_cast<const unsigned char*>(bank);
    long size = CSoundCheck(block, length);
    if (size == 0) {
        std::fprintf(stderr, "QsxEdit:  not a sound bank, or a damaged one; nothing to edit\n");
        return 0;
    }
    CSoundLogSink previous = CSoundSetLogSink(PrintListingLine);
    log_csound(block);
    CSoundSetLogSink(previous);
    std::fflush(stdout);

    void* copy = std::malloc(static_cast<size_t>(size));
    if (!copy) {
        std::fprintf(stderr, "QsxEdit:  out of memory\n");
        return 0;
    }
    std::memcpy(copy, block, static_cast<size_t>(size));
    std::free(lastResult.block);
    lastResult.block = copy;
    *editedBank = copy;
    *editedLength = static_cast<int>(size);
    return 1;
}
