/*
 * Turns the control dialog's messages into engine calls and brings the controls back in line with
 * the engine. ControlDialogProc passes button commands on to OnCommand. A format choice is stored
 * in demoSettings first, then the output is closed and reopened from those settings, and last the
 * radio buttons are set from the engine's own values. A music file, chosen or dropped, leaves its
 * path in musicFileName, and the caption is rebuilt after the load.
 */
#include <atomic>
#include <cstring>

#include "demo.h"

namespace tessel::demo {

using namespace platform;

namespace {

constexpr uint32_t OPEN_FLAGS =
    OPEN_LONG_NAMES | OPEN_FILE_MUST_EXIST | OPEN_PATH_MUST_EXIST | OPEN_HIDE_READ_ONLY;

// Reads what the engine holds, which need not equal demoSettings.mixingOptions. Relaxed order is
// enough, since only this one byte is wanted.
uint8_t ActiveOptions()
{
    return std::atomic_ref<uint8_t>(engine.mixOptions).load(std::memory_order_relaxed);
}

bool AskForFile(Dialog* dialog, const FileFilter* filters, int count, char* file,
                const char* title)
{
    // The request starts without a name, so the path held here before is gone even when the user
    // cancels.
    file[0] = '\0';
    OpenFileRequest request = {dialog, filters, count, 0, file, PATH_SIZE, title, OPEN_FLAGS};
    return GetOpenFileName(&request);
}

void OpenOutputAsSet()
{
    void* window = useDirectSound == 1 ? GetActiveDialogWindow() : nullptr;
    OpenOutput(window, demoSettings.mixingOptions, demoSettings.latencyMs);
}

void ChooseRate(Dialog* dialog, uint32_t rate)
{
    CloseOutput();
    // Only the low 16 bits change: choosing 22050 (0x5622) turns 0xAC44 (44100) into 0x5622, and
    // the upper half stays as it was.
    demoSettings.mixingRate = (demoSettings.mixingRate & 0xFFFF0000u) | (rate & 0xFFFFu);
    SetMixingRate(demoSettings.mixingRate);
    OpenOutputAsSet();
    RefreshFormatButtons(dialog);
}

void ChooseFormat(Dialog* dialog, uint8_t options)
{
    // Stored first, because RestartOutput opens the output from demoSettings.
    demoSettings.mixingOptions = options;
    RestartOutput();
    RefreshFormatButtons(dialog);
}

void ShowDriverName(Dialog* dialog)
{
    const char* banner = nullptr;
    const char* driver = nullptr;
    GetVersionInfo(&banner, &driver);
    SetDialogItemText(dialog, ID_DRIVER_TEXT, driver ? driver : "");
}

void LoadAndShowMusic(Dialog* dialog)
{
    // LoadMusic sets songLoaded, which decides whether the caption gets a song name, so the title
    // must come after it.
    LoadMusic();
    UpdateTitle(dialog);
    SetDialogItemText(dialog, ID_PAUSE, "Pause");
}

intptr_t OnInitDialog(Dialog* dialog)
{
    CheckDialogButton(dialog, ID_INTERPOLATION, (ActiveOptions() & MIX_INTERPOLATE) != 0);
    CheckDialogButton(dialog, ID_DIRECTSOUND, useDirectSound == 1);
    RefreshFormatButtons(dialog);
    TrackbarClearSelection(dialog, ID_VOLUME);
    TrackbarClearTicks(dialog, ID_VOLUME);
    TrackbarSetRange(dialog, ID_VOLUME, 0, 128, 0);
    TrackbarSetTickFrequency(dialog, ID_VOLUME, 16);
    uint8_t volume = std::atomic_ref<uint8_t>(engine.song.globalVolume).load(std::memory_order_relaxed);
    // The slider runs against the volume, as position 0 is its top: volume 96 gives position 32,
    // and WM_VSCROLL turns 32 back into 96.
    TrackbarSetPosition(dialog, ID_VOLUME, 128 - volume, 1);
    return 1;
}

intptr_t OnCommand(Dialog* dialog, uintptr_t id)
{
    uint8_t& options = demoSettings.mixingOptions;
    switch (id) {
    case ID_LOAD_MUSIC:
        if (AskForFile(dialog, musicFilters, musicFilterCount, musicFileName, "Load musicfile"))
            LoadAndShowMusic(dialog);
        // The slider goes to the top whatever was chosen; the volume follows the fade-in.
        TrackbarSetPosition(dialog, ID_VOLUME, 0, 1);
        RefreshFormatButtons(dialog);
        return 1;
    case ID_PAUSE:
        if (std::atomic_ref<uint8_t>(engine.playing).load(std::memory_order_relaxed)) {
            StopMusic();
            SetDialogItemText(dialog, ID_PAUSE, "Play");
        } else {
            StartMusic();
            SetDialogItemText(dialog, ID_PAUSE, "Pause");
        }
        return 1;
    case ID_LOAD_EFFECT:
        if (AskForFile(dialog, effectFilters, effectFilterCount, effectFileName, "Load soundeffect"))
            LoadEffect();
        return 1;
    case ID_NEXT_ORDER:
        SetMusicControl(1, 255);
        return 1;
    case ID_PREVIOUS_ORDER:
        SetMusicControl(1, 253);
        return 1;
    case ID_RATE_44100:
        ChooseRate(dialog, 44100);
        return 1;
    case ID_RATE_22050:
        ChooseRate(dialog, 22050);
        return 1;
    case ID_RATE_11025:
        ChooseRate(dialog, 11025);
        return 1;
    case ID_8BIT:
        // Each mask clears one choice and keeps the other two bits: from 7, 8 Bit gives 7 & 5 = 5,
        // and 16 Bit then gives (5 & 5) | 2 = 7. Mono and Stereo work alike with 6 and 1.
        ChooseFormat(dialog, options & 5);
        return 1;
    case ID_16BIT:
        ChooseFormat(dialog, (options & 5) | 2);
        return 1;
    case ID_MONO:
        ChooseFormat(dialog, options & 6);
        return 1;
    case ID_STEREO:
        ChooseFormat(dialog, (options & 6) | 1);
        return 1;
    case ID_INTERPOLATION:
        // The check box keeps what the user gave it.
        options ^= MIX_INTERPOLATE;
        RestartOutput();
        return 1;
    case ID_DIRECTSOUND:
        useDirectSound ^= 1;
        RestartOutput();
        ShowDriverName(dialog);
        return 1;
    default:
        return 0;
    }
}

}  // namespace

void BuildTitleText()
{
    std::memcpy(titleText, TITLE_PREFIX, TITLE_PREFIX_LENGTH);
    // The song name is 32 bytes, NUL-terminated only when shorter.
    size_t length = songLoaded ? strnlen(engine.song.songName, SONG_NAME_LENGTH) : 0;
    std::memcpy(titleText + TITLE_PREFIX_LENGTH, engine.song.songName, length);
    // A name of the full 32 bytes puts the NUL at index 60, the last of the buffer's 61 bytes.
    titleText[TITLE_PREFIX_LENGTH + length] = '\0';
}

void UpdateTitle(Dialog* dialog)
{
    BuildTitleText();
    SetDialogCaption(dialog, titleText);
}

void RestartOutput()
{
    CloseOutput();
    OpenOutputAsSet();
}

// Sets every button of the three groups either way, so no old mark survives. A rate other than the
// three offered, such as 48000, leaves all the rate buttons clear.
void RefreshFormatButtons(Dialog* dialog)
{
    uint8_t options = ActiveOptions();
    uint32_t rate = std::atomic_ref<uint32_t>(engine.mixRate).load(std::memory_order_relaxed);
    CheckDialogButton(dialog, ID_MONO, (options & MIX_STEREO) == 0);
    CheckDialogButton(dialog, ID_STEREO, (options & MIX_STEREO) != 0);
    CheckDialogButton(dialog, ID_RATE_44100, rate == 44100);
    CheckDialogButton(dialog, ID_RATE_22050, rate == 22050);
    CheckDialogButton(dialog, ID_RATE_11025, rate == 11025);
    CheckDialogButton(dialog, ID_8BIT, (options & MIX_16BIT) == 0);
    CheckDialogButton(dialog, ID_16BIT, (options & MIX_16BIT) != 0);
}

intptr_t ControlDialogProc(Dialog* dialog, uint32_t message, uintptr_t wParam, intptr_t)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog);
    case WM_CLOSE:
        // This only ends the message loop; RunDemo then closes the output, saves the settings and
        // destroys the dialog.
        PostQuitMessage(0);
        return 0;
    case WM_VSCROLL:
        SetMusicVolume(128 - TrackbarGetPosition(dialog, ID_VOLUME), 32);
        return 1;
    case WM_DROPFILES: {
        DropList* drop = reinterpret_cast<DropList*>(wParam);
        // Only the first file counts; the others are ignored.
        if (DropFileCount(drop) > 0) {
            DropFilePath(drop, 0, musicFileName, PATH_SIZE);
            LoadAndShowMusic(dialog);
        }
        // Released only after the path is copied out, and also when the list held no file.
        ReleaseDrop(drop);
        return 1;
    }
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    default:
        return 0;
    }
}

}  // namespace tessel::demo
