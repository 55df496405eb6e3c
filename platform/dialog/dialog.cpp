/*
 * Gives dialogs a message queue and passes window work on to an exchangeable backend, the headless
 * one by default. Posted messages wait in one queue shared by all dialogs; RunDialogMessageLoop
 * takes them out in order, translates key presses, shows them to the hook and dispatches them to
 * the dialog's procedure. SendDialogMessage skips the queue and calls the procedure at once. The
 * setters and getters mostly just guard against a null dialog before forwarding. Queue and backend
 * pointer have no lock, so these calls belong on one thread.
 */
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "dialog/dialog_internal.h"
#include "dialog/headless.h"

namespace tessel::platform {

// Owns copies of the dropped paths, from NewDropList until ReleaseDrop.
struct DropList {
    std::vector<std::string> paths;
};

namespace {

const DialogBackend* backend = nullptr;
std::deque<Message> queue;

const DialogBackend* Current()
{
    return backend ? backend : HeadlessDialogBackend();
}

// Rounds units * numerator / denominator to the nearest pixel.
int Scale(int units, int numerator, int denominator)
{
    // Adding half the denominator turns truncation into rounding for units of 0 or more: 7 units
    // at 6/4 give (42 + 2) / 4 = 11, from 10.5.
    return (units * numerator + denominator / 2) / denominator;
}

}  // namespace

int DialogUnitsToPixelsX(int units) { return Scale(units, 6, 4); }
int DialogUnitsToPixelsY(int units) { return Scale(units, 13, 8); }

const ControlTemplate* FindTemplateControl(const DialogTemplate* dialogTemplate, int id)
{
    // Several controls may carry CONTROL_NO_ID, so it never matches; among equal ids the first
    // control wins.
    if (!dialogTemplate || id == CONTROL_NO_ID)
        return nullptr;
    for (int i = 0; i < dialogTemplate->controlCount; ++i)
        if (dialogTemplate->controls[i].id == id)
            return &dialogTemplate->controls[i];
    return nullptr;
}

// Null entries are skipped, so DropFileCount can be lower than `count`.
DropList* NewDropList(const char* const* paths, int count)
{
    DropList* drop = new DropList;
    for (int i = 0; i < count; ++i)
        if (paths[i])
            drop->paths.emplace_back(paths[i]);
    return drop;
}

int DropFileCount(const DropList* drop)
{
    return drop ? static_cast<int>(drop->paths.size()) : 0;
}

int DropFilePath(const DropList* drop, int index, char* buffer, int size)
{
    if (!drop || !buffer || size <= 0 || index < 0 || index >= DropFileCount(drop))
        return 0;
    const std::string& path = drop->paths[static_cast<size_t>(index)];
    // One byte is kept for the terminator. A size of 5 cuts "/tmp/a" to "/tmp" and returns 4, the
    // length without the terminator.
    size_t n = path.size() < static_cast<size_t>(size - 1) ? path.size()
                                                            : static_cast<size_t>(size - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

void ReleaseDrop(DropList* drop) { delete drop; }

const DialogBackend* SetDialogBackend(const DialogBackend* newBackend)
{
    // The backend is looked up afresh on each call, so a dialog should be destroyed before the
    // backend that created it is replaced.
    const DialogBackend* previous = Current();
    backend = newBackend;
    return previous;
}

Dialog* CreateDialogFromTemplate(const DialogTemplate* dialogTemplate, DialogProc proc, int show)
{
    if (!dialogTemplate || !proc)
        return nullptr;
    // WM_INITDIALOG is sent, not posted, so the procedure has handled it before the caller gets
    // the pointer. If the backend creates nothing, no message goes out.
    Dialog* dialog = Current()->create(dialogTemplate, proc, show);
    // The procedure hears of its dialog first, as the window system tells it.
    if (dialog)
        SendDialogMessage(dialog, WM_INITDIALOG, 0, 0);
    return dialog;
}

void DestroyDialog(Dialog* dialog)
{
    if (!dialog)
        return;
    // Messages still queued for it would reach freed memory.
    for (auto it = queue.begin(); it != queue.end();)
        it = it->dialog == dialog ? queue.erase(it) : it + 1;
    Current()->destroy(dialog);
}

DialogProc DialogProcedure(const Dialog* dialog) { return dialog ? dialog->proc : nullptr; }

intptr_t SendDialogMessage(Dialog* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Messages without a dialog end here with 0.
    return dialog && dialog->proc ? dialog->proc(dialog, message, wParam, lParam) : 0;
}

void PostDialogMessage(Dialog* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    queue.push_back({dialog, message, wParam, lParam});
}

void PostQuitMessage(int exitCode)
{
    // The quit message queues behind those already posted, so they are still handled before the
    // loop ends.
    PostDialogMessage(nullptr, WM_QUIT, static_cast<uintptr_t>(exitCode), 0);
}

// Removes the message it returns. The backend is asked only when the queue is empty, with wait(0),
// and the queue is then looked at once more for anything posted meanwhile. WM_QUIT comes out like
// any other message.
bool PeekDialogMessage(Message* message)
{
    if (queue.empty())
        Current()->wait(0);
    if (queue.empty())
        return false;
    *message = queue.front();
    queue.pop_front();
    return true;
}

// Blocks until a message arrives. On WM_QUIT it returns false but still fills `message`, because
// the loop reads the exit code from it.
bool GetDialogMessage(Message* message)
{
    while (!PeekDialogMessage(message))
        Current()->wait(1000);
    return message->message != WM_QUIT;
}

void TranslateDialogMessage(const Message* message)
{
    // WM_CHAR goes to the back of the queue, so the WM_KEYDOWN is dispatched first, as are
    // messages already waiting. A key code of 0 yields no character.
    if (message && message->message == WM_KEYDOWN && message->wParam != 0)
        PostDialogMessage(message->dialog, WM_CHAR, message->wParam, 0);
}

intptr_t DispatchDialogMessage(const Message* message)
{
    if (!message || message->message == WM_QUIT)
        return 0;
    return SendDialogMessage(message->dialog, message->message, message->wParam,
                             message->lParam);
}

int RunDialogMessageLoop(MessageHookProc hook)
{
    Message message;
    while (GetDialogMessage(&message)) {
        TranslateDialogMessage(&message);
        // The hook sees the message before its dialog does, and runs in addition to the dispatch,
        // not instead of it. WM_QUIT never gets here.
        if (hook)
            hook(message);
        DispatchDialogMessage(&message);
    }
    // Leaving the loop means `message` holds WM_QUIT, whose wParam carries the code given to
    // PostQuitMessage.
    return static_cast<int>(message.wParam);
}

void SetDialogCaption(Dialog* dialog, const char* text)
{
    // Null text becomes an empty string, so the backend gets a real pointer.
    if (dialog)
        Current()->setCaption(dialog, text ? text : "");
}

void SetDialogItemText(Dialog* dialog, int id, const char* text)
{
    if (dialog)
        Current()->setItemText(dialog, id, text ? text : "");
}

void CheckDialogButton(Dialog* dialog, int id, int checked)
{
    // Any nonzero value reaches the backend as 1.
    if (dialog)
        Current()->setCheck(dialog, id, checked ? 1 : 0);
}

int IsDialogButtonChecked(Dialog* dialog, int id)
{
    return dialog ? Current()->getCheck(dialog, id) : 0;
}

void TrackbarSetRange(Dialog* dialog, int id, int low, int high, int redraw)
{
    if (dialog)
        Current()->trackbarSetRange(dialog, id, low, high, redraw);
}

void TrackbarSetTickFrequency(Dialog* dialog, int id, int frequency)
{
    if (dialog)
        Current()->trackbarSetTickFrequency(dialog, id, frequency);
}

void TrackbarSetPosition(Dialog* dialog, int id, int position, int redraw)
{
    if (dialog)
        Current()->trackbarSetPosition(dialog, id, position, redraw);
}

int TrackbarGetPosition(Dialog* dialog, int id)
{
    return dialog ? Current()->trackbarGetPosition(dialog, id) : 0;
}

void TrackbarClearSelection(Dialog* dialog, int id)
{
    if (dialog)
        Current()->trackbarClearSelection(dialog, id);
}

void TrackbarClearTicks(Dialog* dialog, int id)
{
    if (dialog)
        Current()->trackbarClearTicks(dialog, id);
}

bool GetOpenFileName(OpenFileRequest* request)
{
    // The chosen path needs a buffer with room for at least one byte; otherwise the backend is not
    // asked at all.
    if (!request || !request->file || request->fileSize <= 0)
        return false;
    return Current()->openFile(request);
}

void* GetActiveDialogWindow() { return Current()->activeWindow(); }

void SetDialogTimer(Dialog* dialog, int id, int milliseconds)
{
    // An interval of 0 or less is ignored and does not stop a timer that is already running.
    if (dialog && milliseconds > 0)
        Current()->setTimer(dialog, id, milliseconds);
}

}  // namespace tessel::platform
