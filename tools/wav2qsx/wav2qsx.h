// wav2qsx: each WAV file named on the command line (wildcards allowed) becomes
// a one-sound, one-shot QSX bank beside it, under the same name with ".qsx".
#pragma once

#include <string>

namespace tessel::wav2qsx {

// "wav2qsx:  text", then ":  detail" and ":  reason" when there are, on
// standard output.
void Message(const char* text, const char* detail = nullptr, const char* reason = nullptr);

// The input path with its extension replaced by ".qsx" (added when it has none).
std::string OutputName(const std::string& path);

// Converts one file; true when its bank was written.
bool ConvertFile(const std::string& path, bool verbose);

}  // namespace tessel::wav2qsx
