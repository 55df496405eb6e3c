// Both launchers read their input whole into one heap block.
#pragma once

namespace tessel::launchers {

// Reads the file into a block from std::malloc (at least one byte long, so an
// empty file still gives a block); the caller frees it. Null on success, else
// why the file could not be read. Only a regular file is read: its size comes
// from the file system, not from a seek.
const char* LoadWholeFile(const char* path, unsigned char** block, long* size);

// The launchers' message box: an exclamation icon, an OK button, no owner.
void Complain(const char* text, const char* caption);
// The same with the reason after the text: "text (reason)".
void Complain(const char* text, const char* reason, const char* caption);

// True for the words that ask for the usage text: -?, /?, -h, --help.
bool IsHelpWord(const char* word);

}  // namespace tessel::launchers
