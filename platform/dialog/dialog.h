// A modeless dialog built from a template of controls, driven by messages sent to
// one dialog procedure, as the demo player expects of its window system.
//
// The template places controls in dialog units; a backend turns them into a
// real window (FLTK) or into a record of calls (headless, for tests). Messages
// go through one queue: backends post what the user does, the program takes
// them with GetDialogMessage and hands them to DispatchDialogMessage.
#pragma once

#include <cstdint>

namespace tessel::platform {

// ------------------------------------------------------------------ template

enum ControlKind {
    CONTROL_STATIC_TEXT = 1,
    CONTROL_PICTURE = 2,
    CONTROL_GROUP_BOX = 3,
    CONTROL_PUSH_BUTTON = 4,
    CONTROL_RADIO_BUTTON = 5,  // checks itself and clears the others of its group
    CONTROL_CHECK_BOX = 6,     // toggles itself
    CONTROL_TRACKBAR = 7,
};

// Control styles
constexpr uint32_t STYLE_GROUP = 0x0001;       // starts a group of radio buttons
constexpr uint32_t STYLE_TABSTOP = 0x0002;
constexpr uint32_t STYLE_CENTER = 0x0004;      // text or image centred
constexpr uint32_t STYLE_SUNKEN = 0x0008;      // sunken frame, client edge
constexpr uint32_t STYLE_VERTICAL = 0x0010;    // trackbar
constexpr uint32_t STYLE_TICKS_BOTH = 0x0020;  // trackbar
constexpr uint32_t STYLE_AUTO_TICKS = 0x0040;  // trackbar

// Dialog styles
constexpr uint32_t DIALOG_CAPTION = 0x0001;
constexpr uint32_t DIALOG_SYSTEM_MENU = 0x0002;
constexpr uint32_t DIALOG_MINIMIZE_BOX = 0x0004;
constexpr uint32_t DIALOG_CENTERED = 0x0008;
constexpr uint32_t DIALOG_ACCEPT_FILES = 0x0010;

constexpr int CONTROL_NO_ID = -1;

// An RGB picture, 3 bytes a pixel, rows top to bottom.
struct DialogImage {
    int width;
    int height;
    const uint8_t* rgb;
};

struct ControlTemplate {
    int kind;
    int id;            // CONTROL_NO_ID for controls nobody addresses
    const char* text;
    int x, y, width, height;  // dialog units
    uint32_t style;
    const DialogImage* image;  // pictures only
};

struct DialogTemplate {
    const char* name;
    const char* caption;
    const char* fontName;
    int fontPoints;
    int width, height;  // dialog units
    uint32_t style;
    const ControlTemplate* controls;
    int controlCount;
};

// Dialog units of the template font (8-point sans: base units 6 by 13 pixels)
// to pixels, rounded as the system rounds them.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// ------------------------------------------------------------------ messages

enum DialogMessage : uint32_t {
    WM_INITDIALOG = 1,  // wParam, lParam 0
    WM_CLOSE = 2,       // the close button
    WM_VSCROLL = 3,     // a vertical trackbar moved; lParam = its control id
    WM_DROPFILES = 4,   // wParam = DropList*
    WM_COMMAND = 5,     // wParam = control id (notification 0)
    WM_KEYDOWN = 6,     // wParam = the key's character, 0 when it has none
    WM_CHAR = 7,        // wParam = character; made by TranslateDialogMessage
    WM_TIMER = 8,       // wParam = timer id
    WM_QUIT = 9,        // wParam = exit code
};

struct Dialog;
using DialogProc = intptr_t (*)(Dialog* dialog, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

struct Message {
    Dialog* dialog;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// Files dropped on a dialog: delivered as the wParam of WM_DROPFILES, owned by
// the receiver until ReleaseDrop.
struct DropList;
DropList* NewDropList(const char* const* paths, int count);
int DropFileCount(const DropList* drop);
// Copies path `index` into `buffer` (cut to size - 1 characters); returns the
// characters copied, 0 when there is no such file.
int DropFilePath(const DropList* drop, int index, char* buffer, int size);
void ReleaseDrop(DropList* drop);

// ------------------------------------------------------------------ open-file dialog

constexpr uint32_t OPEN_LONG_NAMES = 0x01;
constexpr uint32_t OPEN_FILE_MUST_EXIST = 0x02;
constexpr uint32_t OPEN_PATH_MUST_EXIST = 0x04;
constexpr uint32_t OPEN_HIDE_READ_ONLY = 0x08;

struct FileFilter {
    const char* description;
    const char* patterns;  // "*.MOD;*.NST", matched without regard to case
};

struct OpenFileRequest {
    Dialog* owner;
    const FileFilter* filters;
    int filterCount;
    int filterIndex;
    char* file;  // in: initial name; out: the chosen path
    int fileSize;
    const char* title;
    uint32_t flags;
};

// ------------------------------------------------------------------ backends

struct DialogBackend {
    Dialog* (*create)(const DialogTemplate* dialogTemplate, DialogProc proc, int show);
    void (*setCaption)(Dialog* dialog, const char* text);
    void (*setItemText)(Dialog* dialog, int id, const char* text);
    void (*setCheck)(Dialog* dialog, int id, int checked);
    int (*getCheck)(Dialog* dialog, int id);
    // Trackbar: range, tick frequency, position, selection and ticks.
    void (*trackbarSetRange)(Dialog* dialog, int id, int low, int high, int redraw);
    void (*trackbarSetTickFrequency)(Dialog* dialog, int id, int frequency);
    void (*trackbarSetPosition)(Dialog* dialog, int id, int position, int redraw);
    int (*trackbarGetPosition)(Dialog* dialog, int id);
    void (*trackbarClearSelection)(Dialog* dialog, int id);
    void (*trackbarClearTicks)(Dialog* dialog, int id);
    // True when the user chose a file; request->file then holds its path.
    bool (*openFile)(OpenFileRequest* request);
    void* (*activeWindow)();
    // Blocks until the user does something or `milliseconds` have passed.
    void (*wait)(int milliseconds);
    void (*setTimer)(Dialog* dialog, int id, int milliseconds);
    void (*destroy)(Dialog* dialog);
};

// Installs a backend (null: the headless one). Returns the previous one.
const DialogBackend* SetDialogBackend(const DialogBackend* backend);

// ------------------------------------------------------------------ calls

Dialog* CreateDialogFromTemplate(const DialogTemplate* dialogTemplate, DialogProc proc,
                                 int show);
void DestroyDialog(Dialog* dialog);
DialogProc DialogProcedure(const Dialog* dialog);
// Calls the dialog procedure at once and returns its result.
intptr_t SendDialogMessage(Dialog* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PostDialogMessage(Dialog* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PostQuitMessage(int exitCode);
// Takes the next message, waiting for one; false once it is WM_QUIT.
bool GetDialogMessage(Message* message);
// True and the message taken when one is waiting; never waits.
bool PeekDialogMessage(Message* message);
// Posts a WM_CHAR behind a WM_KEYDOWN that carries a character.
void TranslateDialogMessage(const Message* message);
intptr_t DispatchDialogMessage(const Message* message);
// Takes, translates and dispatches messages until the quit message, showing
// each one to `hook` (may be null) before it is dispatched. Returns the exit
// code the quit message carries.
using MessageHookProc = void (*)(const Message& message);
int RunDialogMessageLoop(MessageHookProc hook);

void SetDialogCaption(Dialog* dialog, const char* text);
void SetDialogItemText(Dialog* dialog, int id, const char* text);
void CheckDialogButton(Dialog* dialog, int id, int checked);
int IsDialogButtonChecked(Dialog* dialog, int id);
void TrackbarSetRange(Dialog* dialog, int id, int low, int high, int redraw);
void TrackbarSetTickFrequency(Dialog* dialog, int id, int frequency);
void TrackbarSetPosition(Dialog* dialog, int id, int position, int redraw);
int TrackbarGetPosition(Dialog* dialog, int id);
void TrackbarClearSelection(Dialog* dialog, int id);
void TrackbarClearTicks(Dialog* dialog, int id);
bool GetOpenFileName(OpenFileRequest* request);
void* GetActiveDialogWindow();
// Posts WM_TIMER with `id` to the dialog every `milliseconds`.
void SetDialogTimer(Dialog* dialog, int id, int milliseconds);

}  // namespace tessel::platform
