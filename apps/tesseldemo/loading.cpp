#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "demo.h"
#include "msgbox/msgbox.h"

namespace tessel::demo {

namespace {

template <class T>
T Peek(T& field)
{
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

// The fade advances once per tick on the output timer. With no output, no
// song or the song paused nothing advances it, so the volume drops at once; a
// deadline past the slowest fade covers a stalled device.
void WaitForSilence()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(8);
    while (Peek(engine.song.globalVolume) != 0) {
        if (Peek(engine.outputRunning) != 1 || Peek(engine.playing) != 1 ||
            Peek(engine.song.channelCount) == 0 || Clock::now() >= deadline) {
            SetMusicVolume(0, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

void ShowErrorBox(const char* text)
{
    platform::ShowMessageBox(text, ERROR_CAPTION, platform::MSGBOX_ICON_QUESTION,
                             platform::MSGBOX_SET_FOREGROUND);
}

void LoadMusic()
{
    SetMusicVolume(0, 2);
    WaitForSilence();
    ReleaseSong();
    songLoaded = false;
    std::FILE* file = std::fopen(musicFileName, "rb");
    if (!file) {
        ShowErrorBox("Couldn't open music file...");
        return;
    }
    const int result = LoadModule(file, IO_FILE, 0);
    std::fclose(file);
    songLoaded = result == ENGINE_OK;
    if (!songLoaded) {
        // The reason after the message, so the user knows what to do about it.
        char text[160];
        std::snprintf(text, sizeof text, "Couldn't load music file...\n\n%s (%d)", ResultText(result), result);
        ShowErrorBox(text);
    }
    SetMusicVolume(0, 0);
    StartMusic();
    SetMusicVolume(128, 3);
}

void LoadEffect()
{
    // Freeing stops every voice that still plays the sample.
    if (currentEffectSample)
        FreeSampleFile(currentEffectSample);
    currentEffectSample = nullptr;
    std::FILE* file = std::fopen(effectFileName, "rb");
    if (!file)
        return;
    currentEffectSample = LoadSampleFile(file, IO_FILE, 0);
    if (!currentEffectSample)
        ShowErrorBox("Couldn't load sample file...");
    std::fclose(file);
}

}  // namespace tessel::demo
