/*
 * Passes each message to the one installed backend. Only the pointer is kept, so a backend must
 * stay alive while installed; null selects the standard-error one, so there is a target for every
 * call.
 */
#include "msgbox/msgbox.h"

#include <cstdio>

namespace tessel::platform {
namespace {

void ShowOnStderr(const char* text, const char* caption, int, int)
{
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}

const MessageBoxBackend stderrBackend = {ShowOnStderr};
const MessageBoxBackend* current = &stderrBackend;

}  // namespace

void ShowMessageBox(const char* text, const char* caption, int icon, int flags)
{
    current->show(text, caption, icon, flags);
}

const MessageBoxBackend* SetMessageBoxBackend(const MessageBoxBackend* backend)
{
    const MessageBoxBackend* previous = current;
    current = backend ? backend : &stderrBackend;
    return previous;
}

}  // namespace tessel::platform
