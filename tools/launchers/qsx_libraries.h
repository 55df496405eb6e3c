// The editor and test libraries the launchers hand a file to. They are not
// part of this system; the launchers link them at load time by name. A result
// of 0 means failure. Each call gets the length of the data it is handed, so
// a library never reads past it, whatever the content claims.
#pragma once

extern "C" {

// Edits a bank; non-zero when `*editedBank` and `*editedLength` hold a result.
// The editor owns the block it returns.
int QsxEdit(const void* bank, long length, void** editedBank, int* editedLength);

// Plays a bank's sounds (music 0) or a music module (music 1); 0 when aborted.
int QsxTest(const void* data, long length, const char* fileName, int music);

// The same test with the library's full user interface.
int QsxTestInit(void);
int QsxTestRegister(const void* data, long length, const char* fileName);
int QsxTestStart(void);
void QsxTestExit(void);

}
