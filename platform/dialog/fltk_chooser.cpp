/*
 * Shows a modal window for choosing a file and hands back the chosen path. CreateFileChooser
 * builds the widgets, selects a filter and lists the starting folder; RunFileChooser then runs
 * FLTK's event loop until the window is hidden, and DestroyFileChooser frees it all. The widget
 * callbacks share one FileChooser, passed as their data. Double clicks and the Open button lead to
 * Open, which either lists another folder or ends the run through Accept, while a new filter lists
 * the current folder again.
 */
#include "dialog/fltk_chooser.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/filename.H>
#include <FL/fl_ask.H>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>

#include "dialog/fltk_backend.h"
#include "signals/stop_signals.h"

namespace tessel::platform {

namespace {

// Patterns shown in a label before the rest is left to "…".
constexpr size_t SHOWN_PATTERNS = 4;

// Splits at ';' into lower-case patterns for display. The closing zero counts as a separator, so
// the last pattern is stored before returning: "*.MOD;;*.*" gives "*.mod" and "*".
std::vector<std::string> SplitPatterns(const char* patterns)
{
    std::vector<std::string> out;
    std::string current;
    for (const char* p = patterns ? patterns : "";; ++p) {
        if (*p == ';' || *p == '\0') {
            if (current == "*.*")
                current = "*";
            if (!current.empty())
                out.push_back(current);
            current.clear();
            if (*p == '\0')
                return out;
        } else {
            current += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        }
    }
}

// Menu labels treat '/' as a submenu and '&' as a shortcut mark.
std::string MenuEscaped(const std::string& text)
{
    // FLTK also reads a leading '_' as a divider line, and '\\' is the escape mark itself, so both
    // are escaped too.
    std::string out;
    for (char c : text) {
        if (c == '/' || c == '&' || c == '\\' || c == '_')
            out += '\\';
        out += c;
    }
    return out;
}

// Resolves links and ".." parts. realpath fails for a path that does not exist, which is then
// returned as given.
std::string Absolute(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool IsDirectory(const std::string& path)
{
    // stat follows links, so a link to a folder counts as one; a failing stat counts as no folder.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string ReadableFilterLabel(const FileFilter& filter)
{
    std::string name = filter.description ? filter.description : "";
    // "Screamtracker 3 modules (.S3M)" says its pattern itself; ours replaces it.
    if (!name.empty() && name.back() == ')') {
        // Searches from the end, so only the last bracket goes: "Modules (old) (.S3M)" with
        // "*.S3M" becomes "Modules (old) (*.s3m)".
        const size_t open = name.rfind(" (");
        if (open != std::string::npos)
            name.erase(open);
    }
    const std::vector<std::string> patterns = SplitPatterns(filter.patterns);
    std::string shown;
    for (size_t i = 0; i < patterns.size() && i < SHOWN_PATTERNS; ++i)
        shown += (i ? ", " : "") + patterns[i];
    if (patterns.size() > SHOWN_PATTERNS)
        shown += ", \u2026";
    return shown.empty() ? name : name + " (" + shown + ")";
}

// The window owns the widgets, so the raw pointers are valid only as long as it is. The request is
// borrowed and must outlive the chooser, since callbacks read its filters and flags.
struct FileChooser {
    const OpenFileRequest* request = nullptr;
    std::unique_ptr<Fl_Double_Window> window;
    Fl_Box* folder = nullptr;
    Fl_File_Browser* list = nullptr;
    Fl_Choice* show = nullptr;
    Fl_Input* name = nullptr;
    std::string directory;
    std::string folderLabel;
    std::string pattern;
    std::string chosen;
    bool accepted = false;
};

namespace {

void ListDirectory(FileChooser* chooser, const std::string& directory)
{
    // The argument may be chooser->directory itself, as when FileChooserSelectFilter calls, so the
    // lines below read the member.
    chooser->directory = Absolute(directory);
    chooser->folderLabel = chooser->directory;
    // label() keeps the pointer without copying, hence the string is a member.
    chooser->folder->label(chooser->folderLabel.c_str());
    // The filter must be set before load(), which applies it while reading the folder.
    chooser->list->filter(chooser->pattern.c_str());
    chooser->list->load(chooser->directory.c_str());
    chooser->window->redraw();
}

void Accept(FileChooser* chooser, const std::string& path)
{
    chooser->chosen = path;
    chooser->accepted = true;
    // Hiding the window is what ends the loop in RunFileChooser.
    chooser->window->hide();
}

// A directory is entered; a file is taken, or refused when it must exist and does not.
void Open(FileChooser* chooser, const std::string& text)
{
    if (text.empty())
        return;
    // A relative name is taken from the listed folder: "a.mod" in "/music" becomes "/music/a.mod".
    const std::string path = text[0] == '/' ? text : chooser->directory + "/" + text;
    if (IsDirectory(path)) {
        chooser->name->value("");
        ListDirectory(chooser, path);
        return;
    }
    if ((chooser->request->flags & OPEN_FILE_MUST_EXIST) && access(path.c_str(), F_OK) != 0) {
        fl_beep();
        return;
    }
    Accept(chooser, Absolute(path));
}

void OnList(Fl_Widget*, void* data)
{
    auto* chooser = static_cast<FileChooser*>(data);
    // Browser lines count from 1; 0 means that nothing is selected.
    const int line = chooser->list->value();
    if (line <= 0)
        return;
    const std::string entry = chooser->list->text(line);
    // The browser marks folders with a trailing '/'. A single click only highlights one;
    // event_clicks() is above 0 from the second click on.
    if (!entry.empty() && entry.back() == '/') {
        if (Fl::event_clicks() > 0)
            Open(chooser, entry.substr(0, entry.size() - 1));
        return;
    }
    chooser->name->value(entry.c_str());
    if (Fl::event_clicks() > 0)
        Open(chooser, entry);
}

void OnShow(Fl_Widget*, void* data)
{
    auto* chooser = static_cast<FileChooser*>(data);
    FileChooserSelectFilter(chooser, chooser->show->value());
}

void OnOpen(Fl_Widget*, void* data)
{
    auto* chooser = static_cast<FileChooser*>(data);
    Open(chooser, chooser->name->value());
}

// Leaves accepted false, so the run reports a cancel. Closing the window comes here as well.
void OnCancel(Fl_Widget*, void* data) { static_cast<FileChooser*>(data)->window->hide(); }

}  // namespace

// The caller owns the result and frees it with DestroyFileChooser. Callbacks may hold
// chooser.get() already, because release() does not change the address.
FileChooser* CreateFileChooser(const OpenFileRequest* request)
{
    auto chooser = std::make_unique<FileChooser>();
    chooser->request = request;
    const int w = CHOOSER_WIDTH, h = CHOOSER_HEIGHT;
    chooser->window = std::make_unique<Fl_Double_Window>(w, h);
    chooser->window->copy_label(request->title ? request->title : "Open");
    chooser->window->callback(OnCancel, chooser.get());
    chooser->folder = new Fl_Box(10, 10, w - 20, 25);
    chooser->folder->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    chooser->list = new Fl_File_Browser(10, 40, w - 20, h - 130);
    chooser->list->type(FL_HOLD_BROWSER);
    chooser->list->callback(OnList, chooser.get());
    chooser->show = new Fl_Choice(60, h - 80, w - 70, 25, "Show:");
    // Added in filter order, since OnShow uses the menu index as the filter index. An unescaped
    // '/' would open a submenu and shift the indices.
    for (int i = 0; i < request->filterCount; ++i)
        chooser->show->add(MenuEscaped(ReadableFilterLabel(request->filters[i])).c_str());
    chooser->show->callback(OnShow, chooser.get());
    chooser->name = new Fl_Input(60, h - 45, w - 250, 25, "File:");
    auto* cancel = new Fl_Button(w - 180, h - 45, 80, 25, "Cancel");
    cancel->callback(OnCancel, chooser.get());
    auto* open = new Fl_Return_Button(w - 90, h - 45, 80, 25, "Open");
    open->callback(OnOpen, chooser.get());
    chooser->window->end();
    chooser->window->resizable(chooser->list);
    chooser->window->set_modal();

    // Splits the initial name at its last slash: "/music/a.mod" gives "/music" and "a.mod",
    // "/a.mod" gives "/" and "a.mod", and a bare "a.mod" starts in the current folder.
    std::string initial = request->file ? request->file : "";
    std::string directory = ".";
    const size_t slash = initial.find_last_of('/');
    if (slash != std::string::npos) {
        directory = slash == 0 ? "/" : initial.substr(0, slash);
        initial.erase(0, slash + 1);
    }
    chooser->name->value(initial.c_str());
    if (!IsDirectory(directory))
        directory = ".";
    // Index 0 means the first filter, as a request without a custom one asks.
    const int first = request->filterIndex > 0 ? request->filterIndex - 1 : 0;
    // Must be set before the filter is selected, as that lists chooser->directory. filterIndex
    // counts from 1, so 2 picks filters[1], and one past the end falls back to the first filter.
    chooser->directory = directory;
    if (request->filterCount > 0) {
        FileChooserSelectFilter(chooser.get(), first < request->filterCount ? first : 0);
    } else {
        chooser->pattern = "*";
        ListDirectory(chooser.get(), directory);
    }
    return chooser.release();
}

bool RunFileChooser(FileChooser* chooser, std::string* chosen)
{
    // Clears the result of an earlier run, so a cancel is not mistaken for a choice.
    chooser->accepted = false;
    chooser->window->show();
    // A stop signal closes the dialog as a cancel, so the program can end.
    while (chooser->window->shown() && !StopRequested())
        Fl::wait();
    chooser->window->hide();
    if (chooser->accepted)
        *chosen = chooser->chosen;
    return chooser->accepted;
}

void DestroyFileChooser(FileChooser* chooser) { delete chooser; }

void FileChooserSize(const FileChooser* chooser, int* width, int* height)
{
    *width = chooser->window->w();
    *height = chooser->window->h();
}

std::vector<std::string> FileChooserFilterLabels(const FileChooser* chooser)
{
    std::vector<std::string> labels;
    // size() also counts the menu's end marker, whose text is null; the check leaves it out.
    for (int i = 0; i < chooser->show->size(); ++i)
        if (const char* text = chooser->show->text(i))
            labels.push_back(text);
    return labels;
}

std::vector<std::string> FileChooserListedNames(const FileChooser* chooser)
{
    std::vector<std::string> names;
    for (int line = 1; line <= chooser->list->size(); ++line)
        names.push_back(chooser->list->text(line));
    return names;
}

void FileChooserSelectFilter(FileChooser* chooser, int index)
{
    // An index out of range is ignored, which includes the -1 of a menu without a choice.
    if (index < 0 || index >= chooser->request->filterCount)
        return;
    // Setting the value does not run OnShow, so this does not call itself again.
    chooser->show->value(index);
    chooser->pattern = FltkPattern(chooser->request->filters[index].patterns);
    ListDirectory(chooser, chooser->directory);
}

}  // namespace tessel::platform
