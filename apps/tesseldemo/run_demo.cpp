#include <cstring>

#include "demo.h"
#include "signals/stop_signals.h"

namespace tessel::demo {

using namespace platform;

namespace {

// Serves a pending stream refill even when no window message arrives.
constexpr int REFILL_TIMER_ID = 1;
constexpr int REFILL_TIMER_MS = 10;

void ConfigureEcho()
{
    EchoParams echo = {0, 0, 45, 6000, {{120, 20}, {131, 19}, {242, 18}, {353, 17}, {464, 16}, {575, 15}}};
    SetEcho(&echo);
}

}  // namespace

int RunDemo(const char* commandTail)
{
    InitEngine();
    std::strncpy(musicFileName, commandTail ? commandTail : "", PATH_SIZE - 1);
    musicFileName[PATH_SIZE - 1] = '\0';
    SyncSettings(0);
    Dialog* dialog = CreateDialogFromTemplate(&startupTemplate, ControlDialogProc, 1);
    useDirectSound = ProbeOutputDriver(DRIVER_DIRECTSOUND, 0) == ENGINE_OK ? 1 : 0;
    SetEffectVoiceCount(5);
    SetMixingRate(demoSettings.mixingRate & 0xFFFFu);
    SetMusicVolume(0, 0);
    void* window = useDirectSound == 1 ? GetActiveDialogWindow() : nullptr;
    if (OpenOutput(window, demoSettings.mixingOptions, demoSettings.latencyMs) != ENGINE_OK)
        ShowErrorBox("Couldn't start digital output !");
    ConfigureEcho();
    if (musicFileName[0]) {
        LoadMusic();
        BuildTitleText();
    }
    const char* banner = nullptr;
    const char* driver = nullptr;
    GetVersionInfo(&banner, &driver);
    SendDialogMessage(dialog, WM_INITDIALOG, 0, 0);
    SetDialogCaption(dialog, titleText);
    SetDialogItemText(dialog, ID_DRIVER_TEXT, driver ? driver : "");
    SetDialogTimer(dialog, REFILL_TIMER_ID, REFILL_TIMER_MS);

    // A stop signal ends the loop as closing the window does, so the output is
    // closed and the settings saved; the refill timer's messages look often.
    RunDialogMessageLoop([](const Message& message) {
        if (platform::StopRequested())
            PostQuitMessage(0);
        MessageHook(message);
    });

    CloseOutput();
    ReleaseSong();
    SyncSettings(1);
    ShutdownEngine();
    DestroyDialog(dialog);
    return 0;
}

}  // namespace tessel::demo
