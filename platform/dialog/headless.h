// The headless backend: keeps each control's state in memory and records every
// call, so tests can drive a dialog procedure and read what it did.
#pragma once

#include <string>
#include <vector>

#include "dialog/dialog.h"

namespace tessel::platform {

struct HeadlessControl {
    int id;
    int kind;
    std::string text;
    int checked;
    int low, high, tickFrequency, position;  // trackbars
};

const DialogBackend* HeadlessDialogBackend();

// Forgets the log, the queued answers and the active window.
void HeadlessReset();
// One line per backend call, e.g. "setCheck 1031 1", "trackbarSetPosition 1030 0 1".
const std::vector<std::string>& HeadlessLog();
const std::string& HeadlessCaption(const Dialog* dialog);
// Null for an id the template does not hold.
const HeadlessControl* HeadlessFindControl(const Dialog* dialog, int id);
// The next open-file dialog chooses this path; null cancels it. Unanswered
// dialogs are cancelled.
void HeadlessQueueOpenFileAnswer(const char* path);
// The requests the open-file dialogs were shown with (pointers are the caller's).
const std::vector<OpenFileRequest>& HeadlessOpenFileRequests();
void HeadlessSetActiveWindow(void* window);
// Moves a trackbar as the user would (no message is sent).
void HeadlessMoveTrackbar(Dialog* dialog, int id, int position);

}  // namespace tessel::platform
