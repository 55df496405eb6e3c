// The demo player: one control dialog over the engine, the saved output format,
// the file association and the test keys of the message loop.
#pragma once

#include <cstdint>

#include "dialog/dialog.h"
#include "tessel/engine.h"

namespace tessel::demo {

// Control ids of the "STARTUP" dialog.
enum ControlId : int {
    ID_LOAD_MUSIC = 1013,
    ID_PAUSE = 1014,
    ID_LOAD_EFFECT = 1015,
    ID_NEXT_ORDER = 1016,
    ID_PREVIOUS_ORDER = 1017,
    ID_RATE_44100 = 1022,
    ID_RATE_22050 = 1023,
    ID_RATE_11025 = 1026,
    ID_8BIT = 1027,
    ID_16BIT = 1028,
    ID_VOLUME = 1030,
    ID_MONO = 1031,
    ID_STEREO = 1032,
    ID_INTERPOLATION = 1033,
    ID_DIRECTSOUND = 1034,
    ID_DRIVER_TEXT = 1037,
};

constexpr int PATH_SIZE = 256;
constexpr char TITLE_PREFIX[] = "Tessel for Windows v4.00b - ";
constexpr int TITLE_PREFIX_LENGTH = 28;
constexpr int SONG_NAME_LENGTH = 32;

struct DemoSettings {
    uint32_t mixingRate;    // Hz; only the low 16 bits are stored and used
    uint8_t mixingOptions;  // MIX_STEREO, MIX_16BIT, MIX_INTERPOLATE
    uint32_t latencyMs;
};

// Application state, shared by the dialog, the start-up and the test keys.
extern char musicFileName[PATH_SIZE];
extern char effectFileName[PATH_SIZE];
extern char titleText[TITLE_PREFIX_LENGTH + SONG_NAME_LENGTH + 1];
extern SampleRecord* currentEffectSample;
// True while the last music file asked for is the loaded song.
extern bool songLoaded;
extern uint8_t useDirectSound;
extern DemoSettings demoSettings;

// Puts the state back as at program start (for tests).
void ResetDemoState();

extern const platform::DialogTemplate startupTemplate;
// The 70 x 110 picture of the dialog, drawn in code.
extern const platform::DialogImage startupPicture;

extern const platform::FileFilter musicFilters[];
extern const int musicFilterCount;
extern const platform::FileFilter effectFilters[];
extern const int effectFilterCount;

constexpr char ERROR_CAPTION[] = "Tessel for Windows : ERROR !!!";
void ShowErrorBox(const char* text);

intptr_t ControlDialogProc(platform::Dialog* dialog, uint32_t message, uintptr_t wParam,
                           intptr_t lParam);
void LoadMusic();
void LoadEffect();
// Copies the loaded song's name behind the prefix of titleText (the prefix
// alone when the last load failed); UpdateTitle also shows it.
void BuildTitleText();
void UpdateTitle(platform::Dialog* dialog);
void RestartOutput();
void RefreshFormatButtons(platform::Dialog* dialog);

// The saved output format (save 0: load, 1: save) and the file association.
constexpr char SETTINGS_KEY[] = "Software\\Lumenward\\Tessel Music System\\4.0";
constexpr char RATE_VALUE[] = "Veloxa (tm) III Mixing rate";
constexpr char OPTIONS_VALUE[] = "Veloxa (tm) III Mixing options";
void SyncSettings(int save);
void RegisterFileTypes();

// The test keys and the stream refill, called with every message of the loop.
void MessageHook(const platform::Message& message);
void* StreamRefillCallback(VoiceRecord* voice, void* buffer, uint32_t bytes);
// Where key 7 finds its streamed sample.
constexpr char STREAM_TEST_FILE[] = "test.wav";

// The whole program after the window system is chosen: start-up, the message
// loop and the shut-down. `commandTail` is the path of a module or empty.
int RunDemo(const char* commandTail);

}  // namespace tessel::demo
