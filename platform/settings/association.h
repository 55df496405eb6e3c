// Makes a program a player of a set of file extensions for the current user,
// the XDG way: a desktop entry under $XDG_DATA_HOME/applications, a MIME package
// for the types no shared database knows (the user's MIME cache rebuilt when it
// changes, where update-mime-database is installed), and the program added as
// a handler of each type in $XDG_CONFIG_HOME/mimeapps.list, the default only of
// types the user has given no default. Files are replaced whole and written
// only when they change; every entry of the user's is kept.
#pragma once

namespace tessel::platform {

struct FileAssociation {
    const char* const* extensions;  // ".mod", ... (lower case, with the dot)
    int extensionCount;
    const char* typeName;           // "Tessel.Music": names the desktop entry
    const char* description;        // shown as the application's name
    const char* verb;               // shown as the action's name
    const char* programPath;        // full path of the player
};

// 0 when every file was written; otherwise the number of files that were not
// (the association is then partly or not made).
int RegisterAssociation(const FileAssociation& association);

// The MIME type this system files an extension under.
const char* MimeTypeOfExtension(const char* extension);

// The desktop entry's file name for a type name ("Tessel.Music" -> "tessel-music.desktop").
const char* DesktopFileName(const char* typeName);

}  // namespace tessel::platform
