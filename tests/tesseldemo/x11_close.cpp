// Kept apart from the tests: Xlib's macros clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace tessel::demo::testing {

// Sends what a window manager sends when the close button is pressed, over a connection of its
// own. True means only that the event was sent, not that the window has closed.
bool SendCloseRequest(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    // Closing the connection also flushes its output queue, so the event goes out without a
    // separate XFlush.
    XCloseDisplay(display);
    return sent != 0;
}

}  // namespace tessel::demo::testing
