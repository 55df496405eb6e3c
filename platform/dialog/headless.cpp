/*
 * Stands in for a real dialog window so that a dialog procedure can be driven without a screen.
 * Create copies the template's controls into a HeadlessDialog hung on the Dialog; the setters
 * change that copy and add a line to the log, while the getters read it back without logging.
 * Open-file answers come from a queue that a test fills beforehand. The log, the queue, the kept
 * requests and the active window are shared by all dialogs, so state carries over from one test to
 * the next unless HeadlessReset is called.
 */
#include "dialog/headless.h"

#include <deque>
#include <string>

#include "dialog/dialog_internal.h"

namespace tessel::platform {
namespace {

struct HeadlessDialog {
    std::string caption;
    std::vector<HeadlessControl> controls;
};

std::vector<std::string> log;
std::deque<std::string> openAnswers;  // "\x01" marks a cancel
std::vector<OpenFileRequest> openRequests;
void* activeWindow = nullptr;

const char CANCEL_MARK[] = "\x01";

HeadlessDialog* Data(const Dialog* dialog)
{
    return static_cast<HeadlessDialog*>(dialog->backendData);
}

// The first control wins when a template repeats an id. CONTROL_NO_ID finds nothing, so controls
// that carry it can't be reached by id. The pointer lasts until Destroy, since the list doesn't
// grow after Create.
HeadlessControl* Find(const Dialog* dialog, int id)
{
    for (HeadlessControl& control : Data(dialog)->controls)
        if (control.id == id && id != CONTROL_NO_ID)
            return &control;
    return nullptr;
}

// INT32_MIN marks an argument that was not given and is left out, so setCheck with id 1031 and
// value 1 logs "setCheck 1031 1". The setters call this even when the id was not found.
void Record(const std::string& call, int id, int a = INT32_MIN, int b = INT32_MIN,
            int c = INT32_MIN)
{
    std::string line = call + " " + std::to_string(id);
    for (int value : {a, b, c})
        if (value != INT32_MIN)
            line += " " + std::to_string(value);
    log.push_back(line);
}

Dialog* Create(const DialogTemplate* dialogTemplate, DialogProc proc, int show)
{
    HeadlessDialog* data = new HeadlessDialog;
    data->caption = dialogTemplate->caption ? dialogTemplate->caption : "";
    for (int i = 0; i < dialogTemplate->controlCount; ++i) {
        const ControlTemplate& t = dialogTemplate->controls[i];
        // Each control starts unchecked, with a range of 0 to 100, a tick frequency of 1 and
        // position 0.
        data->controls.push_back({t.id, t.kind, t.text ? t.text : "", 0, 0, 100, 1, 0});
    }
    log.push_back(std::string("create ") + (dialogTemplate->name ? dialogTemplate->name : "") +
                  " " + std::to_string(show));
    return new Dialog{dialogTemplate, proc, data};
}

void Destroy(Dialog* dialog)
{
    log.push_back("destroy");
    delete Data(dialog);
    delete dialog;
}

void SetCaption(Dialog* dialog, const char* text)
{
    Data(dialog)->caption = text;
    log.push_back(std::string("setCaption ") + text);
}

void SetItemText(Dialog* dialog, int id, const char* text)
{
    if (HeadlessControl* control = Find(dialog, id))
        control->text = text;
    log.push_back("setItemText " + std::to_string(id) + " " + text);
}

void SetCheck(Dialog* dialog, int id, int checked)
{
    if (HeadlessControl* control = Find(dialog, id))
        control->checked = checked;
    Record("setCheck", id, checked);
}

int GetCheck(Dialog* dialog, int id)
{
    const HeadlessControl* control = Find(dialog, id);
    return control ? control->checked : 0;
}

void SetRange(Dialog* dialog, int id, int low, int high, int redraw)
{
    if (HeadlessControl* control = Find(dialog, id)) {
        control->low = low;
        control->high = high;
    }
    Record("trackbarSetRange", id, low, high, redraw);
}

void SetTickFrequency(Dialog* dialog, int id, int frequency)
{
    if (HeadlessControl* control = Find(dialog, id))
        control->tickFrequency = frequency;
    Record("trackbarSetTickFrequency", id, frequency);
}

void SetPosition(Dialog* dialog, int id, int position, int redraw)
{
    // Only the stored position is clamped: with a range of 0 to 100, a request for 150 stores 100
    // while the log line still says 150.
    if (HeadlessControl* control = Find(dialog, id))
        control->position = position < control->low    ? control->low
                            : position > control->high ? control->high
                                                       : position;
    Record("trackbarSetPosition", id, position, redraw);
}

int GetPosition(Dialog* dialog, int id)
{
    const HeadlessControl* control = Find(dialog, id);
    return control ? control->position : 0;
}

void ClearSelection(Dialog*, int id) { Record("trackbarClearSelection", id); }
void ClearTicks(Dialog*, int id) { Record("trackbarClearTicks", id); }

bool OpenFile(OpenFileRequest* request)
{
    // Kept before an answer is looked for, so cancelled dialogs leave their request and log line
    // too.
    openRequests.push_back(*request);
    log.push_back(std::string("openFile ") + (request->title ? request->title : ""));
    if (openAnswers.empty())
        return false;
    std::string answer = openAnswers.front();
    openAnswers.pop_front();
    if (answer == CANCEL_MARK)
        return false;
    // Leaves one byte for the terminating zero: with a fileSize of 8, a ten-character path is cut
    // to its first 7 characters.
    size_t n = answer.size() < static_cast<size_t>(request->fileSize - 1)
                   ? answer.size()
                   : static_cast<size_t>(request->fileSize - 1);
    answer.copy(request->file, n);
    request->file[n] = '\0';
    return true;
}

void* ActiveWindow() { return activeWindow; }
void Wait(int) {}

void SetTimer(Dialog*, int id, int milliseconds) { Record("setTimer", id, milliseconds); }

const DialogBackend headless = {
    Create,      SetCaption,  SetItemText,    SetCheck,   GetCheck, SetRange,
    SetTickFrequency, SetPosition, GetPosition, ClearSelection, ClearTicks, OpenFile,
    ActiveWindow, Wait,       SetTimer,       Destroy,
};

}  // namespace

const DialogBackend* HeadlessDialogBackend() { return &headless; }

void HeadlessReset()
{
    log.clear();
    openAnswers.clear();
    openRequests.clear();
    activeWindow = nullptr;
}

const std::vector<std::string>& HeadlessLog() { return log; }

const std::string& HeadlessCaption(const Dialog* dialog) { return Data(dialog)->caption; }

const HeadlessControl* HeadlessFindControl(const Dialog* dialog, int id)
{
    return Find(dialog, id);
}

void HeadlessQueueOpenFileAnswer(const char* path)
{
    openAnswers.emplace_back(path ? path : CANCEL_MARK);
}

const std::vector<OpenFileRequest>& HeadlessOpenFileRequests() { return openRequests; }

void HeadlessSetActiveWindow(void* window) { activeWindow = window; }

// Stores the position as given, without the clamping of SetPosition, and adds no log line.
void HeadlessMoveTrackbar(Dialog* dialog, int id, int position)
{
    if (HeadlessControl* control = Find(dialog, id))
        control->position = position;
}

}  // namespace tessel::platform
