// The FLTK backend: a real window laid out from the template in dialog units,
// message boxes, the open-file dialog and files dropped from a file manager.
#pragma once

#include <string>

#include "dialog/dialog.h"
#include "msgbox/msgbox.h"

namespace tessel::platform {

const DialogBackend* FltkDialogBackend();
const MessageBoxBackend* FltkMessageBoxBackend();

struct PixelBounds {
    int x, y, width, height;
};

// Where a control (or, for id CONTROL_NO_ID, the dialog's client area) sits
// on screen, in pixels relative to the window; false for an unknown id.
bool FltkControlBounds(Dialog* dialog, int id, PixelBounds* bounds);

// The files of a drop as a file manager sends them: one file URI or absolute
// path a line, percent escapes decoded; null when none is a local file.
DropList* DropListFromUriList(const char* text);

// The pattern list "*.MOD;*.NST" as one FLTK pattern matching without regard
// to case ("*.*" matches every file).
std::string FltkPattern(const char* patterns);

}  // namespace tessel::platform
