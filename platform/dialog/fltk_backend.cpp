/*
 * Carries out a table of dialog operations with FLTK widgets. Create turns a template into a
 * window and records each widget beside its control id; later calls look the widget up by that id
 * and do nothing, or return 0, when it is not there. What the user does travels the other way:
 * widget callbacks, window events and timeouts post messages to the queue and leave calling the
 * dialog procedure to the program. The FltkDialog behind backendData owns the bindings, images and
 * timers whose raw addresses FLTK holds, so it is freed after the window. Message boxes, drop
 * parsing and filter patterns are handled here too.
 */
#include "dialog/fltk_backend.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialog/dialog_internal.h"
#include "dialog/fltk_chooser.h"
#include "signals/stop_signals.h"

namespace tessel::platform {
namespace {

// The template's 8-point font averages 5 pixels a character; FLTK's sans at
// 10 pixels comes closest, so texts fit the boxes the template gives them.
constexpr int FONT_PIXELS = 10;

struct FltkDialog;

// What a widget's callback needs to post its message.
struct Binding {
    Dialog* dialog;
    int id;
    int kind;
    int group;  // radio group index, -1 outside one
};

struct Timer {
    Dialog* dialog;
    int id;
    // FLTK counts timeouts in seconds: 250 milliseconds are stored as 0.25 and used again for each
    // repeat.
    double seconds;
};

// A group box: an etched frame with its title on the top edge.
class GroupBox : public Fl_Box {
public:
    GroupBox(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}

protected:
    void draw() override
    {
        // The font must be set before fl_height and fl_width, which measure in the current font.
        fl_font(labelfont(), labelsize());
        int textHeight = fl_height();
        // The frame starts half a text line down, so its top edge runs through the middle of the
        // title. With a text height of 12 it begins 6 pixels lower and is 6 shorter, which keeps
        // the bottom edge in place.
        draw_box(FL_ENGRAVED_FRAME, x(), y() + textHeight / 2, w(), h() - textHeight / 2,
                 color());
        if (label() && *label()) {
            int textWidth = static_cast<int>(fl_width(label()));
            fl_color(color());
            // Blanks the frame line behind the title. The patch starts 2 pixels before the text
            // and is 4 wider, so a gap of 2 remains on either side.
            fl_rectf(x() + 6, y(), textWidth + 4, textHeight);
            fl_color(labelcolor());
            // fl_draw takes the baseline, hence the descent is subtracted from the bottom of the
            // text line.
            fl_draw(label(), x() + 8, y() + textHeight - fl_descent());
        }
    }
};

// A vertical trackbar: position 0 at the top, tick marks on both sides.
class Trackbar : public Fl_Slider {
public:
    Trackbar(int x, int y, int w, int h) : Fl_Slider(x, y, w, h) {}
    int tickFrequency = 1;
    bool ticks = true;

protected:
    void draw() override
    {
        // The slider paints only the strip between the margins, so the whole area is cleared
        // first; otherwise old tick marks would stay in the margins.
        draw_box(FL_FLAT_BOX, x(), y(), w(), h(), FL_BACKGROUND_COLOR);
        int margin = 7;
        int slotX = x() + margin;
        int slotW = w() - 2 * margin;
        Fl_Slider::draw(slotX, y(), slotW, h());
        double low = minimum(), high = maximum();
        // A frequency of 0 would keep the loop below from ending, and an empty range would divide
        // by zero.
        if (!ticks || tickFrequency <= 0 || high <= low)
            return;
        // The knob's centre cannot reach the ends of the widget, so the ticks start half a knob
        // down and span h() - knob. With a height of 100 and a slot 16 wide the knob is 12; in a
        // range of 0 to 64, value 32 lands at 6 + 44 = 50.
        int knob = static_cast<int>(slider_size() * h());
        if (knob < slotW / 2)
            knob = slotW / 2;
        fl_color(FL_DARK3);
        for (double v = low; v <= high; v += tickFrequency) {
            int ty = y() + knob / 2 +
                     static_cast<int>((v - low) / (high - low) * (h() - knob) + 0.5);
            fl_line(x() + 1, ty, x() + margin - 2, ty);
            fl_line(x() + w() - margin + 1, ty, x() + w() - 2, ty);
        }
    }
};

// The top-level window of a dialog; it turns dropped files and keys that no widget took into
// messages for its owner.
class DialogWindow : public Fl_Double_Window {
public:
    DialogWindow(int w, int h, Dialog* owner) : Fl_Double_Window(w, h), dialog(owner) {}
    Dialog* dialog;
    bool acceptsFiles = false;

    int handle(int event) override;
};

// The widgets belong to the window as its children, so the pointers here do not own them.
// Bindings, images and timers are allocated one by one because FLTK keeps their addresses, which
// must not move when a vector grows.
struct FltkDialog {
    DialogWindow* window = nullptr;
    std::vector<std::pair<int, Fl_Widget*>> widgets;
    std::vector<std::unique_ptr<Binding>> bindings;
    std::vector<std::unique_ptr<Fl_RGB_Image>> images;
    std::vector<std::unique_ptr<Timer>> timers;
};

FltkDialog* Data(const Dialog* dialog)
{
    return static_cast<FltkDialog*>(dialog->backendData);
}

// Finds the first widget recorded under the id, or null. CONTROL_NO_ID is turned away because
// several controls may share it.
Fl_Widget* Widget(const Dialog* dialog, int id)
{
    if (id == CONTROL_NO_ID)
        return nullptr;
    for (auto& [controlId, widget] : Data(dialog)->widgets)
        if (controlId == id)
            return widget;
    return nullptr;
}

// The cast also yields null for a control of another kind, so trackbar calls with a wrong id have
// no effect.
Trackbar* TrackbarOf(const Dialog* dialog, int id)
{
    return dynamic_cast<Trackbar*>(Widget(dialog, id));
}

int HexDigit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// One line of a drop: a file URI ("file:///a%20b") or a plain path.
bool DroppedPath(std::string line, std::string* path)
{
    // Lines are split at '\n' only, so one that ended in CR LF still carries its '\r'.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    // In a URI list a line starting with '#' is a comment.
    if (line.empty() || line[0] == '#')
        return false;
    if (line.compare(0, 7, "file://") == 0) {
        size_t slash = line.find('/', 7);
        if (slash == std::string::npos)
            return false;
        std::string decoded;
        for (size_t i = slash; i < line.size(); ++i) {
            int high, low;
            // Both digits must be present and valid: "%20" gives 2 * 16 + 0 = 32, a space, while
            // "%zz" is copied unchanged.
            if (line[i] == '%' && i + 2 < line.size() && (high = HexDigit(line[i + 1])) >= 0 &&
                (low = HexDigit(line[i + 2])) >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
            } else {
                decoded += line[i];
            }
        }
        *path = decoded;
        return true;
    }
    // Relative names and URIs of other schemes end here.
    if (line[0] != '/')
        return false;
    *path = line;
    return true;
}

int DialogWindow::handle(int event)
{
    switch (event) {
    // Returning 1 tells FLTK that the window takes the drop; the dropped text then arrives as
    // FL_PASTE.
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
    case FL_DND_LEAVE:
        return acceptsFiles ? 1 : Fl_Double_Window::handle(event);
    case FL_PASTE:
        if (!acceptsFiles)
            break;
        // The receiver of the message owns the list. A drop without a local file posts nothing,
        // yet the event still counts as handled.
        if (DropList* drop = DropListFromUriList(Fl::event_text()))
            PostDialogMessage(dialog, WM_DROPFILES, reinterpret_cast<uintptr_t>(drop), 0);
        return 1;
    case FL_KEYBOARD:
    case FL_SHORTCUT:  // what reaches the window when no widget has the focus
        // Only a key that yields one printable byte becomes a message; arrows and function keys go
        // on to the base class. The cast keeps the argument within the range isprint accepts.
        if (Fl::event_length() == 1 && std::isprint(static_cast<unsigned char>(Fl::event_text()[0]))) {
            PostDialogMessage(dialog, WM_KEYDOWN, static_cast<unsigned char>(Fl::event_text()[0]), 0);
            return 1;
        }
        break;
    default:
        break;
    }
    return Fl_Double_Window::handle(event);
}

// Shared callback of the widgets that have a binding. FLTK has already changed the widget's value
// when it runs, so the receiver can read the new state.
void OnWidget(Fl_Widget* widget, void* data)
{
    Binding* binding = static_cast<Binding*>(data);
    if (binding->kind == CONTROL_TRACKBAR) {
        // The id travels in lParam here, not in wParam as for WM_COMMAND. The position is not
        // sent; the receiver asks for it with TrackbarGetPosition.
        PostDialogMessage(binding->dialog, WM_VSCROLL, 0, binding->id);
        return;
    }
    if (binding->kind == CONTROL_RADIO_BUTTON) {
        // An automatic radio button checks itself and clears its group.
        for (auto& other : Data(binding->dialog)->bindings) {
            if (other->kind == CONTROL_RADIO_BUTTON && other->group == binding->group)
                if (Fl_Button* button = dynamic_cast<Fl_Button*>(Widget(binding->dialog, other->id)))
                    button->value(other.get() == binding ? 1 : 0);
        }
        // Sets the clicked button directly, which also covers one with CONTROL_NO_ID, since Widget
        // finds nothing for that id.
        static_cast<Fl_Button*>(widget)->value(1);
    }
    PostDialogMessage(binding->dialog, WM_COMMAND, static_cast<uintptr_t>(binding->id), 0);
}

// Takes the place of FLTK's default window callback, which would hide the window. Here it stays
// open until the program acts on WM_CLOSE.
void OnClose(Fl_Widget*, void* data)
{
    // Escape would close the window; a dialog ignores it.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return;
    PostDialogMessage(static_cast<Dialog*>(data), WM_CLOSE, 0, 0);
}

// Builds the widget for one control. FLTK adds it to the group currently open, so this must run
// between the window's construction and its end(). Unknown kinds are treated as static text.
Fl_Widget* MakeWidget(FltkDialog* data, const ControlTemplate& t, int x, int y, int w, int h)
{
    switch (t.kind) {
    case CONTROL_PICTURE: {
        Fl_Box* box = new Fl_Box((t.style & STYLE_SUNKEN) ? FL_DOWN_BOX : FL_NO_BOX, x, y, w, h, nullptr);
        if (t.image && t.image->rgb) {
            // Fl_RGB_Image does not copy the pixels and the box does not own the image, so the
            // template's picture must outlive the dialog.
            data->images.push_back(
                std::make_unique<Fl_RGB_Image>(t.image->rgb, t.image->width, t.image->height, 3));
            box->image(data->images.back().get());
        }
        return box;
    }
    case CONTROL_GROUP_BOX:
        return new GroupBox(x, y, w, h);
    case CONTROL_PUSH_BUTTON:
        return new Fl_Button(x, y, w, h);
    case CONTROL_RADIO_BUTTON:
        return new Fl_Round_Button(x, y, w, h);
    case CONTROL_CHECK_BOX:
        return new Fl_Check_Button(x, y, w, h);
    case CONTROL_TRACKBAR: {
        Trackbar* bar = new Trackbar(x, y, w, h);
        bar->type((t.style & STYLE_VERTICAL) ? FL_VERT_NICE_SLIDER : FL_HOR_NICE_SLIDER);
        bar->ticks = (t.style & (STYLE_TICKS_BOTH | STYLE_AUTO_TICKS)) != 0;
        // Dragging then stops at whole numbers only, which is why GetPosition can cut the value to
        // an int.
        bar->step(1);
        bar->slider_size(0.12);
        // Runs the callback on each change during a drag, not just on release.
        bar->when(FL_WHEN_CHANGED);
        return bar;
    }
    default: {
        Fl_Box* box = new Fl_Box(x, y, w, h);
        // Not clipped: the template font's metrics differ a little from ours.
        box->align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP |
                   ((t.style & STYLE_CENTER) ? FL_ALIGN_TOP : FL_ALIGN_TOP_LEFT));
        return box;
    }
    }
}

Dialog* Create(const DialogTemplate* dialogTemplate, DialogProc proc, int show)
{
    Dialog* dialog = new Dialog{dialogTemplate, proc, nullptr};
    FltkDialog* data = new FltkDialog;
    dialog->backendData = data;
    int width = DialogUnitsToPixelsX(dialogTemplate->width);
    int height = DialogUnitsToPixelsY(dialogTemplate->height);
    // Constructing the window makes it FLTK's current group, which collects the widgets created
    // below.
    data->window = new DialogWindow(width, height, dialog);
    data->window->acceptsFiles = (dialogTemplate->style & DIALOG_ACCEPT_FILES) != 0;
    data->window->copy_label(dialogTemplate->caption ? dialogTemplate->caption : "");
    data->window->callback(OnClose, dialog);
    // A group is numbered by the index of the radio button that opens it. Radio buttons at 2 (with
    // STYLE_GROUP) and 3 (without) both get 2; if another kind of control at 4 has STYLE_GROUP,
    // the number falls back to -1 and a radio button at 5 opens group 5 even without the style.
    int group = -1;
    for (int i = 0; i < dialogTemplate->controlCount; ++i) {
        const ControlTemplate& t = dialogTemplate->controls[i];
        if (t.kind == CONTROL_RADIO_BUTTON && ((t.style & STYLE_GROUP) || group < 0))
            group = i;
        else if (t.style & STYLE_GROUP)
            group = -1;
        Fl_Widget* widget = MakeWidget(data, t, DialogUnitsToPixelsX(t.x), DialogUnitsToPixelsY(t.y),
                                       DialogUnitsToPixelsX(t.width), DialogUnitsToPixelsY(t.height));
        widget->labelsize(FONT_PIXELS);
        if (t.kind != CONTROL_TRACKBAR && t.kind != CONTROL_PICTURE && t.text)
            widget->copy_label(t.text);
        if (t.kind == CONTROL_RADIO_BUTTON || t.kind == CONTROL_CHECK_BOX ||
            t.kind == CONTROL_PUSH_BUTTON || t.kind == CONTROL_TRACKBAR) {
            // The binding lives in data because FLTK stores only the raw pointer given to
            // callback().
            data->bindings.push_back(std::make_unique<Binding>(
                Binding{dialog, t.id, t.kind, t.kind == CONTROL_RADIO_BUTTON ? group : -1}));
            widget->callback(OnWidget, data->bindings.back().get());
        }
        // Without a tab stop the widget does not take keyboard focus, which leaves more keys to
        // DialogWindow::handle.
        if (!(t.style & STYLE_TABSTOP))
            widget->clear_visible_focus();
        data->widgets.emplace_back(t.id, widget);
    }
    // Closes the group; without it, widgets created later would become children of this window.
    data->window->end();
    if (dialogTemplate->style & DIALOG_CENTERED)
        data->window->position((Fl::w() - width) / 2, (Fl::h() - height) / 2);
    if (show)
        data->window->show();
    return dialog;
}

void OnTimer(void* data)
{
    Timer* timer = static_cast<Timer*>(data);
    PostDialogMessage(timer->dialog, WM_TIMER, static_cast<uintptr_t>(timer->id), 0);
    // FLTK timeouts fire once, so each run arms the next. repeat_timeout counts from when this one
    // was due, which keeps delays from adding up.
    Fl::repeat_timeout(timer->seconds, OnTimer, data);
}

void Destroy(Dialog* dialog)
{
    FltkDialog* data = Data(dialog);
    // FLTK still holds pointers to these timers, so the timeouts must go before data is deleted.
    for (auto& timer : data->timers)
        Fl::remove_timeout(OnTimer, timer.get());
    data->window->hide();
    // Deletes the child widgets too, while the images and bindings they point to still exist.
    delete data->window;
    delete data;
    delete dialog;
}

void SetCaption(Dialog* dialog, const char* text) { Data(dialog)->window->copy_label(text); }

void SetItemText(Dialog* dialog, int id, const char* text)
{
    if (Fl_Widget* widget = Widget(dialog, id)) {
        widget->copy_label(text);
        widget->redraw();
    }
}

// Setting value() runs no callback, so no WM_COMMAND is posted, and the other radio buttons of a
// group are left as they are.
void SetCheck(Dialog* dialog, int id, int checked)
{
    if (Fl_Button* button = dynamic_cast<Fl_Button*>(Widget(dialog, id)))
        button->value(checked);
}

int GetCheck(Dialog* dialog, int id)
{
    Fl_Button* button = dynamic_cast<Fl_Button*>(Widget(dialog, id));
    return button ? button->value() : 0;
}

void SetRange(Dialog* dialog, int id, int low, int high, int redraw)
{
    if (Trackbar* bar = TrackbarOf(dialog, id)) {
        // The current value is not fitted to the new bounds; only a later SetPosition does that.
        bar->bounds(low, high);
        if (redraw)
            bar->redraw();
    }
}

void SetTickFrequency(Dialog* dialog, int id, int frequency)
{
    if (Trackbar* bar = TrackbarOf(dialog, id)) {
        bar->tickFrequency = frequency;
        bar->redraw();
    }
}

void SetPosition(Dialog* dialog, int id, int position, int redraw)
{
    if (Trackbar* bar = TrackbarOf(dialog, id)) {
        // Clamps to the range in force, so the range has to be set first: under FLTK's default of
        // 0 to 1, position 40 would become 1. No WM_VSCROLL is posted.
        bar->value(bar->clamp(position));
        if (redraw)
            bar->redraw();
    }
}

int GetPosition(Dialog* dialog, int id)
{
    Trackbar* bar = TrackbarOf(dialog, id);
    return bar ? static_cast<int>(bar->value()) : 0;
}

// The slider shows no selection range; ticks are redrawn from the frequency.
void ClearSelection(Dialog*, int) {}
void ClearTicks(Dialog* dialog, int id)
{
    if (Trackbar* bar = TrackbarOf(dialog, id))
        bar->redraw();
}

bool OpenFile(OpenFileRequest* request)
{
    FileChooser* chooser = CreateFileChooser(request);
    std::string chosen;
    const bool accepted = RunFileChooser(chooser, &chosen);
    DestroyFileChooser(chooser);
    // A path that does not fit the caller's buffer is refused, not cut.
    if (!accepted || chosen.size() >= static_cast<size_t>(request->fileSize))
        return false;
    // Copies the terminating zero as well. With a fileSize of 10, a path of 9 characters just fits
    // and one of 10 was refused above, leaving the buffer untouched.
    std::memcpy(request->file, chosen.c_str(), chosen.size() + 1);
    return true;
}

void* ActiveWindow() { return Fl::first_window(); }

void Wait(int milliseconds)
{
    // Fl::check handles what is pending and returns without waiting.
    if (milliseconds <= 0)
        Fl::check();
    else
        Fl::wait(milliseconds / 1000.0);
}

void SetTimer(Dialog* dialog, int id, int milliseconds)
{
    FltkDialog* data = Data(dialog);
    data->timers.push_back(std::make_unique<Timer>(Timer{dialog, id, milliseconds / 1000.0}));
    Fl::add_timeout(data->timers.back()->seconds, OnTimer, data->timers.back().get());
}

// Entries match the fields of DialogBackend by position. Several share a signature, so swapping
// two of them could still compile.
const DialogBackend fltk = {
    Create,      SetCaption,  SetItemText,    SetCheck,   GetCheck, SetRange,
    SetTickFrequency, SetPosition, GetPosition, ClearSelection, ClearTicks, OpenFile,
    ActiveWindow, Wait,       SetTimer,       Destroy,
};

// A message box waits for its button in a loop of its own: a stop signal
// closes it as the button would, so the program can end.
constexpr double STOP_CHECK_SECONDS = 0.1;

// Polls for a stop request from within the box's own event loop, re-arming itself until one comes.
// Hiding the modal window ends that loop.
void CloseBoxOnStop(void*)
{
    if (!StopRequested()) {
        Fl::repeat_timeout(STOP_CHECK_SECONDS, CloseBoxOnStop);
        return;
    }
    if (Fl_Window* box = Fl::modal())
        box->hide();
}

void ShowBox(const char* text, const char* caption, int icon, int)
{
    if (StopRequested())
        return;
    Fl::add_timeout(STOP_CHECK_SECONDS, CloseBoxOnStop);
    fl_message_title(caption ? caption : "");
    // fl_message and fl_alert take their button label from this global, while fl_choice gets it as
    // an argument. The text is passed through "%s" so that a percent sign in it is not read as a
    // format.
    fl_close = "OK";
    // The question and the warning boxes carry their own icons.
    if (icon == MSGBOX_ICON_QUESTION)
        fl_choice("%s", "OK", nullptr, nullptr, text ? text : "");
    else if (icon == MSGBOX_ICON_EXCLAMATION || icon == MSGBOX_ICON_ERROR)
        fl_alert("%s", text ? text : "");
    else
        fl_message("%s", text ? text : "");
    // Needed when the user closed the box, as the check is then still armed.
    Fl::remove_timeout(CloseBoxOnStop);
}

const MessageBoxBackend fltkBox = {ShowBox};

}  // namespace

const DialogBackend* FltkDialogBackend() { return &fltk; }
const MessageBoxBackend* FltkMessageBoxBackend() { return &fltkBox; }

bool FltkControlBounds(Dialog* dialog, int id, PixelBounds* bounds)
{
    if (!dialog || !bounds)
        return false;
    // The window's own x and y are screen positions, so 0, 0 is reported for it below; widget
    // positions are already relative to the window.
    Fl_Widget* widget = id == CONTROL_NO_ID ? Data(dialog)->window : Widget(dialog, id);
    if (!widget)
        return false;
    *bounds = {id == CONTROL_NO_ID ? 0 : widget->x(), id == CONTROL_NO_ID ? 0 : widget->y(),
               widget->w(), widget->h()};
    return true;
}

DropList* DropListFromUriList(const char* text)
{
    std::vector<std::string> paths;
    std::string all = text ? text : "";
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string path;
        if (DroppedPath(all.substr(start, end - start), &path))
            paths.push_back(path);
        start = end + 1;
    }
    if (paths.empty())
        return nullptr;
    // Gathered only once paths is complete, because a growing vector may move its strings and
    // leave earlier c_str() pointers dangling.
    std::vector<const char*> pointers;
    for (const std::string& p : paths)
        pointers.push_back(p.c_str());
    return NewDropList(pointers.data(), static_cast<int>(pointers.size()));
}

// Letters become two-character sets so that either case matches: "*.MOD;*.NST" gives
// "{*.[Mm][Oo][Dd],*.[Nn][Ss][Tt]}". A single pattern is returned without braces.
std::string FltkPattern(const char* patterns)
{
    std::vector<std::string> alternatives;
    std::string current;
    auto flush = [&] {
        if (current == "*.*")
            current = "*";
        if (!current.empty())
            alternatives.push_back(current);
        current.clear();
    };
    for (const char* p = patterns ? patterns : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == ';') {
            flush();
        } else if (std::isalpha(c)) {
            current += '[';
            current += static_cast<char>(std::toupper(c));
            current += static_cast<char>(std::tolower(c));
            current += ']';
        } else {
            current += static_cast<char>(c);
        }
    }
    flush();
    // One pattern that matches everything makes the others pointless.
    for (const std::string& a : alternatives)
        if (a == "*")
            return "*";
    if (alternatives.size() == 1)
        return alternatives[0];
    std::string joined = "{";
    for (size_t i = 0; i < alternatives.size(); ++i)
        joined += (i ? "," : "") + alternatives[i];
    return joined + "}";
}

}  // namespace tessel::platform
