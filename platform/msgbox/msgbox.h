// Message boxes: a text, a caption, an icon and a single OK button.
// The default backend writes "caption: text" to standard error, which is what a
// console user sees; a windowing front end or a test installs its own backend.
#pragma once

namespace tessel::platform {

enum MessageIcon {
    MSGBOX_ICON_NONE = 0,
    MSGBOX_ICON_INFORMATION = 1,
    MSGBOX_ICON_EXCLAMATION = 2,
    MSGBOX_ICON_QUESTION = 3,
    MSGBOX_ICON_ERROR = 4,
};

// Flags beside the icon; backends that cannot honour one ignore it.
enum MessageFlags {
    MSGBOX_SET_FOREGROUND = 0x01,
    MSGBOX_OWNED_BY_ACTIVE = 0x02,
};

struct MessageBoxBackend {
    void (*show)(const char* text, const char* caption, int icon, int flags);
};

// Shows the box and returns when the user has dismissed it.
void ShowMessageBox(const char* text, const char* caption, int icon, int flags);

// Installs a backend; null restores the standard-error one. Returns the previous one.
const MessageBoxBackend* SetMessageBoxBackend(const MessageBoxBackend* backend);

}  // namespace tessel::platform
