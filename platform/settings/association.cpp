#include "settings/association.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "settings/xdg_paths.h"

namespace tessel::platform {
namespace {

struct KnownType {
    const char* extension;
    const char* mimeType;
    bool ours;  // not in the shared MIME database: declared by our package
};

const KnownType knownTypes[] = {
    {".mod", "audio/x-mod", false},  {".mtm", "audio/x-mod", false},
    {".ult", "audio/x-mod", false},  {".669", "audio/x-mod", false},
    {".s3m", "audio/x-s3m", false},  {".xm", "audio/x-xm", false},
    {".it", "audio/x-it", false},    {".stm", "audio/x-stm", false},
    {".far", "audio/x-tessel-far", true}, {".ptm", "audio/x-tessel-ptm", true},
    {".am", "audio/x-tessel-am", true},
};

const KnownType* Known(const char* extension)
{
    for (const KnownType& type : knownTypes)
        if (extension && strcasecmp(type.extension, extension) == 0)
            return &type;
    return nullptr;
}

std::string desktopName;

// Exec arguments are quoted with the characters the desktop entry format
// reserves escaped, then the whole value escaped as a desktop string.
std::string ExecQuoted(const char* path)
{
    std::string quoted = "\"";
    for (const char* p = path; *p; ++p) {
        if (*p == '"' || *p == '`' || *p == '$' || *p == '\\')
            quoted += '\\';
        if (*p == '%')
            quoted += '%';
        quoted += *p;
    }
    quoted += '"';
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
    for (const char* p = text ? text : ""; *p; ++p)
        out += std::iscntrl(static_cast<unsigned char>(*p)) ? ' ' : *p;
    return out;
}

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

// Sets our defaults in [Default Applications], keeping every other line.
std::string MergeDefaults(const std::string& old, const std::vector<std::string>& types,
                          const std::string& desktop)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < old.size()) {
        size_t end = old.find('\n', start);
        if (end == std::string::npos)
            end = old.size();
        lines.push_back(old.substr(start, end - start));
        start = end + 1;
    }
    auto isOurs = [&](const std::string& line) {
        for (const std::string& type : types)
            if (line.compare(0, type.size() + 1, type + "=") == 0)
                return true;
        return false;
    };
    std::string out;
    bool inDefaults = false, wroteOurs = false;
    auto writeOurs = [&] {
        for (const std::string& type : types)
            out += type + "=" + desktop + "\n";
        wroteOurs = true;
    };
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') {
            if (inDefaults && !wroteOurs)
                writeOurs();
            inDefaults = line == "[Default Applications]";
            out += line + "\n";
            if (inDefaults && !wroteOurs)
                writeOurs();
            continue;
        }
        if (inDefaults && isOurs(line))
            continue;
        out += line + "\n";
    }
    if (!wroteOurs) {
        out += "[Default Applications]\n";
        writeOurs();
    }
    return out;
}

}  // namespace

const char* MimeTypeOfExtension(const char* extension)
{
    const KnownType* type = Known(extension);
    return type ? type->mimeType : nullptr;
}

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
    if (!association.programPath || !association.extensions)
        return 3;
    std::vector<std::string> types;
    std::string ourTypes;
    for (int i = 0; i < association.extensionCount; ++i) {
        const KnownType* type = Known(association.extensions[i]);
        if (!type)
            continue;
        bool seen = false;
        for (const std::string& t : types)
            seen = seen || t == type->mimeType;
        if (!seen)
            types.push_back(type->mimeType);
        if (type->ours) {
            ourTypes += std::string("  <mime-type type=\"") + type->mimeType + "\">\n" +
                        "    <comment>" + OneLine(association.description) + "</comment>\n" +
                        "    <glob pattern=\"*" + type->extension + "\"/>\n  </mime-type>\n";
        }
    }
    std::string desktop = DesktopFileName(association.typeName);
    int failures = 0;

    std::string applications = XdgDataHome() + "/applications";
    std::string entry = "[Desktop Entry]\nType=Application\nName=" +
                        OneLine(association.description) + "\nExec=" +
                        ExecQuoted(association.programPath) + " %f\nMimeType=";
    for (const std::string& type : types)
        entry += type + ";";
    entry += "\nActions=play;\nTerminal=false\n\n[Desktop Action play]\nName=" +
             OneLine(association.verb) + "\nExec=" + ExecQuoted(association.programPath) +
             " %f\n";
    if (!MakeDirectories(applications) ||
        !WriteFileAtomically(applications + "/" + desktop, entry))
        ++failures;

    std::string packages = XdgDataHome() + "/mime/packages";
    std::string package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
        ourTypes + "</mime-info>\n";
    std::string packageName = desktop.substr(0, desktop.size() - 8) + ".xml";
    if (!MakeDirectories(packages) || !WriteFileAtomically(packages + "/" + packageName, package))
        ++failures;

    std::string config = XdgConfigHome();
    std::string mimeapps = config + "/mimeapps.list";
    if (!MakeDirectories(config) ||
        !WriteFileAtomically(mimeapps, MergeDefaults(ReadWholeFile(mimeapps), types, desktop)))
        ++failures;
    return failures;
}

}  // namespace tessel::platform
