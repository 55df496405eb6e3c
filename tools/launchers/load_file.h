// Both launchers read their input whole into one heap block.
#pragma once

namespace tessel::launchers {

// Reads the file into a block from std::malloc (at least one byte long, so an
// empty file still gives a block); the caller frees it. False on any failure.
bool LoadWholeFile(const char* path, unsigned char** block, long* size);

// The launchers' message box: an exclamation icon, an OK button, no owner.
void Complain(const char* text, const char* caption);

}  // namespace tessel::launchers
