/*
 * Converts one WAV file: a new empty bank is made, the WAV is added as sound 0, and the result is
 * saved beside the input under OutputName. The bank changes hands along this path, so an exit has
 * to discard the block still held, if there is one.
 */
#include "wav2qsx.h"

#include "sounded/sounded.h"

#include <cstring>

namespace tessel::wav2qsx {

std::string OutputName(const std::string& path)
{
    std::string name = path;
    // Index 0 is left out, so ".wav" becomes ".wav.qsx". Stopping at a separator keeps "a.b/c"
    // from being cut at its directory's dot.
    for (size_t i = name.size(); i-- > 1;) {
        char c = name[i];
        if (c == '.' || c == '/' || c == ':' || c == '\\') {
            if (c == '.')
                name.resize(i);
            break;
        }
    }
    return name + ".qsx";
}

bool ConvertFile(const std::string& path, bool verbose)
{
    std::string output = OutputName(path);
    unsigned char* bank = CSoundCreate();
    if (!bank) {
        Message("Out of memory");
        return false;
    }
    CSound header;
    ReadCSound(bank, &header);
    header.mode = 0;
    WriteCSound(header, bank);

    if (verbose)
        Message("Reading", path.c_str());
    CSoundAddReport report;
    unsigned char* filled = CSoundAddWave(bank, path.c_str(), 0, &report);
    if (verbose) {
        for (int n = 0; n < report.noteCount; ++n)
            Message(report.notes[n], path.c_str());
    }
    if (!filled) {
        Message("Failed reading input file", path.c_str(), report.reason);
        // Without bankKept the add has already freed the bank, and discarding it here would free
        // it twice.
        if (report.bankKept)
            CSoundDiscard(bank);
        return false;
    }
    if (verbose)
        Message("Writing", output.c_str());
    int error = 0;
    if (!CSoundSave(filled, output.c_str(), &error)) {
        Message("Failed writing output file", output.c_str(), std::strerror(error));
        CSoundDiscard(filled);
        return false;
    }
    CSoundDiscard(filled);
    if (verbose)
        Message("Conversion completed", output.c_str());
    return true;
}

}  // namespace tessel::wav2qsx
