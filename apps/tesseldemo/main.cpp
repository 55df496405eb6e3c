// tesseldemo: the demo player. The whole command line is the path of a module
// to play, so an unquoted path with blanks works as a file manager passes it.
#include <string>

#include "demo.h"
#include "dialog/fltk_backend.h"
#include "msgbox/msgbox.h"
#include "signals/stop_signals.h"

int main(int argc, char** argv)
{
    // Before the audio library starts: it keeps handlers that are in place.
    tessel::platform::CatchStopSignals();
    std::string tail;
    for (int i = 1; i < argc; ++i)
        tail += (i > 1 ? " " : "") + std::string(argv[i]);
    tessel::platform::SetDialogBackend(tessel::platform::FltkDialogBackend());
    tessel::platform::SetMessageBoxBackend(tessel::platform::FltkMessageBoxBackend());
    const int status = tessel::demo::RunDemo(tail.c_str());
    tessel::platform::ExitForStop();
    return status;
}
