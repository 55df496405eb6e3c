/*
 * Turns file extensions into MIME types and records a program for them in three files: a desktop
 * entry, a MIME package and the user's mimeapps.list. RegisterAssociation drives it: it looks up
 * each extension in a fixed table, builds the text of each file in memory and writes what differs
 * from the disk. The first two files are generated whole, while mimeapps.list is parsed into
 * sections, merged and put back in its old order. A step that fails is counted and the next one
 * still runs.
 */
#include "settings/association.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/xdg_paths.h"

namespace tessel::platform {
namespace {

// Decides what RegisterAssociation puts in the MIME package: a Shared type adds nothing there, the
// other two get an element of their own.
enum class Declared {
    Shared,    // the shared MIME database knows the type
    Ours,      // declared by our package
    Narrowed,  // ours, taking the extension from a wider shared type
};

struct KnownType {
    const char* extension;
    const char* mimeType;
    Declared declared;
};

// The shared database files .mtm, .ult and .669 under audio/x-mod with formats
// this player cannot read (.med, .uni, .m15); types of their own keep a claim
// on them from reaching those.
const KnownType knownTypes[] = {
    {".mod", "audio/x-mod", Declared::Shared},
    {".mtm", "audio/x-tessel-mtm", Declared::Narrowed},
    {".ult", "audio/x-tessel-ult", Declared::Narrowed},
    {".669", "audio/x-tessel-669", Declared::Narrowed},
    {".s3m", "audio/x-s3m", Declared::Shared},
    {".xm", "audio/x-xm", Declared::Shared},
    {".it", "audio/x-it", Declared::Shared},
    {".stm", "audio/x-stm", Declared::Shared},
    {".far", "audio/x-tessel-far", Declared::Ours},
    {".ptm", "audio/x-tessel-ptm", Declared::Ours},
    {".am", "audio/x-tessel-am", Declared::Ours},
};

// Ignores case, so ".MOD" finds the ".mod" row. A null or unlisted extension gives null.
const KnownType* Known(const char* extension)
{
    for (const KnownType& type : knownTypes)
        if (extension && strcasecmp(type.extension, extension) == 0)
            return &type;
    return nullptr;
}

// Backs the pointer DesktopFileName returns, so the next call of that function overwrites the
// earlier result.
std::string desktopName;

// Exec arguments are quoted with the characters the desktop entry format
// reserves escaped, then the whole value escaped as a desktop string.
std::string ExecQuoted(const char* path)
{
    std::string quoted = "\"";
    for (const char* p = path; *p; ++p) {
        if (*p == '"' || *p == '`' || *p == '$' || *p == '\\')
            quoted += '\\';
        // A percent sign starts a field code in Exec, so a literal one is doubled.
        if (*p == '%')
            quoted += '%';
        quoted += *p;
    }
    quoted += '"';
    // The second pass doubles each backslash, including those just added: a $ in the path becomes
    // \$ and then \\$, and a single backslash ends up as four.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    }
    return escaped;
}

// Text values of a desktop entry: one line, no control characters.
std::string OneLine(const char* text)
{
    std::string out;
    // Null gives an empty text. A newline becomes a space, since otherwise the rest of the text
    // would be read as another line of the entry.
    for (const char* p = text ? text : ""; *p; ++p)
        out += std::iscntrl(static_cast<unsigned char>(*p)) ? ' ' : *p;
    return out;
}

// A file that cannot be opened reads as empty, so the callers treat a missing list like one
// without entries.
std::string ReadWholeFile(const std::string& path)
{
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

struct ListSection {
    std::string header;
    std::vector<std::string> lines;
};

// Splits the text into sections and keeps comments and blank lines as ordinary lines, so that a
// merge can write them back unchanged. The first section has no header and may be empty.
std::vector<ListSection> ParseList(const std::string& text)
{
    std::vector<ListSection> sections(1);  // lines before any header
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] == '[')
            sections.push_back({line, {}});
        else
            sections.back().lines.push_back(line);
        // Stepping past the newline means that a final one adds no empty line: "a\nb\n" gives two
        // lines, as does "a\nb".
        start = end + 1;
    }
    return sections;
}

// Finds the first section with this header or appends an empty one. Appending may move the
// sections, so a reference from an earlier call must not be used after a call that can add one.
ListSection& Section(std::vector<ListSection>& sections, const std::string& header)
{
    for (ListSection& section : sections)
        if (section.header == header)
            return section;
    sections.push_back({header, {}});
    return sections.back();
}

// The value of "type=value" in a section; null when the type has no line.
std::string* ValueOf(ListSection& section, const std::string& type)
{
    // The "=" is part of the comparison, so audio/x-mod does not match a line for a longer type
    // that begins the same way.
    for (std::string& line : section.lines)
        if (line.compare(0, type.size() + 1, type + "=") == 0)
            return &line;
    return nullptr;
}

// Compares whole entries between semicolons: "t=a.desktop;b.desktop;" lists b.desktop but not "b".
// The empty piece after the last semicolon never counts as a match.
bool Lists(const std::string& line, const std::string& desktop)
{
    const size_t equals = line.find('=');
    std::string rest = equals == std::string::npos ? "" : line.substr(equals + 1);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(';', start);
        if (end == std::string::npos)
            end = rest.size();
        if (rest.compare(start, end - start, desktop) == 0 && end > start)
            return true;
        start = end + 1;
    }
    return false;
}

// A default the user set for `type` in the desktop-specific lists beside mimeapps.list.
bool DesktopListSetsDefault(const std::string& config, const std::string& type)
{
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    std::string all = desktops ? desktops : "";
    size_t start = 0;
    // The variable is a colon-separated list, so "X:GNOME" looks in x-mimeapps.list and then in
    // gnome-mimeapps.list.
    while (start < all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string name;
        for (size_t i = start; i < end; ++i)
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(all[i])));
        start = end + 1;
        if (name.empty())
            continue;
        std::vector<ListSection> list = ParseList(ReadWholeFile(config + "/" + name + "-mimeapps.list"));
        const std::string* line = ValueOf(Section(list, "[Default Applications]"), type);
        // A line that ends right after "type=" names no program and does not count as a choice.
        if (line && line->size() > type.size() + 1)
            return true;
    }
    return false;
}

// Adds us as a handler of every type, and as the default only of types the
// user has given none; every line of the user's stays as it was. A type the
// user removed us from is left alone.
std::string MergeAssociations(const std::string& old, const std::vector<std::string>& types,
                              const std::string& desktop, const std::string& config)
{
    std::vector<ListSection> sections = ParseList(old);
    for (const std::string& type : types) {
        // The pointer is used only inside this condition, before the later Section calls can move
        // the sections.
        if (const std::string* removed = ValueOf(Section(sections, "[Removed Associations]"), type);
            removed && Lists(*removed, desktop))
            continue;
        ListSection& added = Section(sections, "[Added Associations]");
        if (std::string* line = ValueOf(added, type)) {
            if (!Lists(*line, desktop)) {
                // "t=a.desktop" needs a semicolon before our name is added, giving
                // "t=a.desktop;tessel-music.desktop;". After "t=" or a closing semicolon another
                // would make an empty entry.
                if (line->back() != ';' && line->back() != '=')
                    *line += ';';
                *line += desktop + ";";
            }
        } else {
            added.lines.push_back(type + "=" + desktop + ";");
        }
        ListSection& defaults = Section(sections, "[Default Applications]");
        const std::string* chosen = ValueOf(defaults, type);
        // Length type.size() + 1 is a bare "type=", which is treated like no line at all. The
        // desktop-specific lists are read only when this one leaves the default open.
        if ((chosen == nullptr || chosen->size() == type.size() + 1) && !DesktopListSetsDefault(config, type)) {
            if (chosen)
                *ValueOf(defaults, type) = type + "=" + desktop;
            else
                defaults.lines.push_back(type + "=" + desktop);
        }
    }
    // An empty placeholder section made by a lookup is not written.
    std::string out;
    for (const ListSection& section : sections) {
        if (!section.header.empty()) {
            // The old text is searched for the header so that a section the user had left empty is
            // still written.
            if (section.lines.empty() && old.find(section.header) == std::string::npos)
                continue;
            out += section.header + "\n";
        }
        for (const std::string& line : section.lines)
            out += line + "\n";
    }
    return out;
}

// Writes the file only when its contents change; true when it holds them.
bool WriteIfChanged(const std::string& path, const std::string& contents, bool* changed)
{
    *changed = ReadWholeFile(path) != contents;
    // Equal contents return true without touching the file.
    return !*changed || WriteFileAtomically(path, contents);
}

// Rebuilds the user's MIME cache so the desktop sees our types at once. Where
// the shared-mime-info tool is not installed there is nothing to rebuild.
void UpdateMimeDatabase(const std::string& mimeDirectory)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams go to /dev/null, so the tool's messages do not mix with the program's
    // own output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // argv takes pointers to writable characters, which is why the name and directory are held in
    // local strings.
    std::string program = "update-mime-database";
    std::string directory = mimeDirectory;
    char* argv[] = {program.data(), directory.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        // A signal can interrupt the wait, so it is repeated. Waiting reaps the child and means
        // the tool has ended before this returns.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

const char* MimeTypeOfExtension(const char* extension)
{
    const KnownType* type = Known(extension);
    return type ? type->mimeType : nullptr;
}

// Letters and digits are kept in lower case and every other byte becomes a dash. Null gives just
// ".desktop".
const char* DesktopFileName(const char* typeName)
{
    desktopName.clear();
    for (const char* p = typeName ? typeName : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        desktopName += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '-';
    }
    desktopName += ".desktop";
    return desktopName.c_str();
}

int RegisterAssociation(const FileAssociation& association)
{
    // Nothing can be written without these, so all three files count as failed.
    if (!association.programPath || !association.extensions)
        return 3;
    std::vector<std::string> types;
    std::string ourTypes;
    for (int i = 0; i < association.extensionCount; ++i) {
        // An extension missing from the table is skipped and does not count as a failure.
        const KnownType* type = Known(association.extensions[i]);
        if (!type)
            continue;
        // Keeps each type once in the list that feeds both the MimeType line and mimeapps.list.
        bool seen = false;
        for (const std::string& t : types)
            seen = seen || t == type->mimeType;
        if (!seen)
            types.push_back(type->mimeType);
        // A narrowed type outweighs the shared glob and stays a kind of it.
        if (type->declared == Declared::Ours) {
            ourTypes += std::string("  <mime-type type=\"") + type->mimeType + "\">\n" +
                        "    <comment>" + OneLine(association.description) + "</comment>\n" +
                        "    <glob pattern=\"*" + type->extension + "\"/>\n  </mime-type>\n";
        } else if (type->declared == Declared::Narrowed) {
            // A glob has weight 50 unless it states another, so 60 makes this type win over the
            // shared one for the same extension.
            ourTypes += std::string("  <mime-type type=\"") + type->mimeType + "\">\n" +
                        "    <comment>" + OneLine(association.description) + "</comment>\n" +
                        "    <sub-class-of type=\"audio/x-mod\"/>\n" +
                        "    <glob pattern=\"*" + type->extension + "\" weight=\"60\"/>\n  </mime-type>\n";
        }
    }
    // Copied into a string, since the returned pointer refers to shared storage.
    std::string desktop = DesktopFileName(association.typeName);
    int failures = 0;

    std::string applications = XdgDataHome() + "/applications";
    std::string entry = "[Desktop Entry]\nType=Application\nName=" +
                        OneLine(association.description) + "\nExec=" +
                        ExecQuoted(association.programPath) + " %f\nMimeType=";
    // Each type ends with a semicolon, as in "MimeType=audio/x-mod;audio/x-xm;".
    for (const std::string& type : types)
        entry += type + ";";
    entry += "\nActions=play;\nTerminal=false\n\n[Desktop Action play]\nName=" +
             OneLine(association.verb) + "\nExec=" + ExecQuoted(association.programPath) +
             " %f\n";
    bool changed = false;
    if (!MakeDirectories(applications) || !WriteIfChanged(applications + "/" + desktop, entry, &changed))
        ++failures;

    std::string packages = XdgDataHome() + "/mime/packages";
    std::string package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
        ourTypes + "</mime-info>\n";
    // Eight is the length of ".desktop", so "tessel-music.desktop" becomes "tessel-music.xml".
    std::string packageName = desktop.substr(0, desktop.size() - 8) + ".xml";
    if (!MakeDirectories(packages) || !WriteIfChanged(packages + "/" + packageName, package, &changed))
        ++failures;
    const std::string mimeDirectory = XdgDataHome() + "/mime";
    // WriteIfChanged sets the flag anew on each call, so once the package has been compared it
    // speaks for the package and not for the desktop entry. A missing cache is rebuilt even when
    // the package is unchanged.
    if (changed || !std::filesystem::exists(mimeDirectory + "/mime.cache"))
        UpdateMimeDatabase(mimeDirectory);

    std::string config = XdgConfigHome();
    std::string mimeapps = config + "/mimeapps.list";
    if (!MakeDirectories(config) ||
        !WriteIfChanged(mimeapps, MergeAssociations(ReadWholeFile(mimeapps), types, desktop, config), &changed))
        ++failures;
    return failures;
}

}  // namespace tessel::platform
