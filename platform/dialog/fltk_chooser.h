// The open-file dialog of the FLTK backend: a window of a fixed size that fits
// a 1,024 x 768 screen, whose filters read as "Music files (*.mod, *.s3m, …)"
// while they match names in any letter case.
#pragma once

#include <string>
#include <vector>

#include "dialog/dialog.h"

namespace tessel::platform {

constexpr int CHOOSER_WIDTH = 640;
constexpr int CHOOSER_HEIGHT = 440;

// What a filter shows: its description without a parenthesised tail of its
// own, then the first few patterns in lower case ("…" when there are more).
std::string ReadableFilterLabel(const FileFilter& filter);

struct FileChooser;

// Builds the dialog for the request, not yet shown, listing the directory of
// the request's initial name (the current one when it names none).
FileChooser* CreateFileChooser(const OpenFileRequest* request);
// Shows it and waits for the user; true with the chosen path in `chosen`.
bool RunFileChooser(FileChooser* chooser, std::string* chosen);
void DestroyFileChooser(FileChooser* chooser);

// What the dialog shows, for tests: its size, the filter labels, the names
// listed (directories end with '/'), and a change of filter as the user makes it.
void FileChooserSize(const FileChooser* chooser, int* width, int* height);
std::vector<std::string> FileChooserFilterLabels(const FileChooser* chooser);
std::vector<std::string> FileChooserListedNames(const FileChooser* chooser);
void FileChooserSelectFilter(FileChooser* chooser, int index);

}  // namespace tessel::platform
