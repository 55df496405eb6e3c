/*
 * Describes the control dialog and the file choosers as constant tables. RunDemo creates the
 * dialog from startupTemplate, which points to the control table, and the dialog code reaches
 * single controls through their ControlId. The filter tables go to the open-file request together
 * with their counts. The declarations in demo.h matter here: without extern, these const objects
 * would be visible in this file only.
 */
#include "demo.h"

namespace tessel::demo {

using namespace platform;

namespace {

// Marks the first button of each radio group; the ones after it without STYLE_GROUP belong to the
// same group. Without the mark on "8 Bit output", the bit depth would join the rates as one
// choice.
constexpr uint32_t RADIO_FIRST = STYLE_GROUP | STYLE_TABSTOP;

// Positions count from the dialog, not from the surrounding group box: the slider starts at 339
// and is 26 wide, so it ends at 365, inside the Volume box that spans 325 to 380. Moving a box
// therefore means moving its controls too. Only the address of startupPicture is taken, so it need
// not be initialised before this table.
const ControlTemplate controls[] = {
    {CONTROL_PICTURE, CONTROL_NO_ID, nullptr, 15, 20, 52, 75, STYLE_SUNKEN | STYLE_CENTER, &startupPicture},
    {CONTROL_GROUP_BOX, CONTROL_NO_ID, "Veloxa (tm) III Highperformance Software-DSP Settings", 80, 20, 230, 70, 0, nullptr},
    {CONTROL_RADIO_BUTTON, ID_RATE_44100, "44100 Hz", 100, 40, 47, 10, RADIO_FIRST, nullptr},
    {CONTROL_RADIO_BUTTON, ID_RATE_22050, "22050 Hz", 100, 55, 47, 10, 0, nullptr},
    {CONTROL_RADIO_BUTTON, ID_RATE_11025, "11025 Hz", 100, 70, 47, 10, 0, nullptr},
    {CONTROL_RADIO_BUTTON, ID_8BIT, "8 Bit output", 170, 40, 56, 10, RADIO_FIRST, nullptr},
    {CONTROL_RADIO_BUTTON, ID_16BIT, "16 Bit output", 170, 55, 56, 10, 0, nullptr},
    {CONTROL_CHECK_BOX, ID_INTERPOLATION, "Adaptive cosine-interpolation", 170, 70, 111, 10, STYLE_TABSTOP, nullptr},
    {CONTROL_RADIO_BUTTON, ID_MONO, "Mono", 245, 40, 38, 10, RADIO_FIRST, nullptr},
    {CONTROL_RADIO_BUTTON, ID_STEREO, "Stereo", 245, 55, 41, 10, 0, nullptr},
    {CONTROL_GROUP_BOX, CONTROL_NO_ID, "Volume", 325, 20, 55, 130, 0, nullptr},
    {CONTROL_TRACKBAR, ID_VOLUME, "Slider1", 339, 35, 26, 105,
     STYLE_VERTICAL | STYLE_TICKS_BOTH | STYLE_AUTO_TICKS | STYLE_TABSTOP, nullptr},
    {CONTROL_GROUP_BOX, CONTROL_NO_ID, "Output driver information", 15, 105, 295, 45, 0, nullptr},
    {CONTROL_STATIC_TEXT, CONTROL_NO_ID, "Using", 30, 120, 19, 8, 0, nullptr},
    {CONTROL_STATIC_TEXT, ID_DRIVER_TEXT, "", 50, 120, 250, 10, 0, nullptr},
    {CONTROL_CHECK_BOX, ID_DIRECTSOUND, "Enable DirectSound support", 30, 135, 105, 10, STYLE_TABSTOP, nullptr},
    {CONTROL_GROUP_BOX, CONTROL_NO_ID, "", 15, 165, 365, 45, 0, nullptr},
    {CONTROL_STATIC_TEXT, CONTROL_NO_ID,
     "Tessel Music System 4.0 - tracker modules, sound effects and a software mixer",
     60, 175, 275, 17, STYLE_CENTER, nullptr},
    {CONTROL_STATIC_TEXT, CONTROL_NO_ID,
     "Drop a module on this window or press Load Music to play it", 60, 194, 275, 11,
     STYLE_CENTER, nullptr},
    {CONTROL_PUSH_BUTTON, ID_PREVIOUS_ORDER, "<<", 55, 225, 45, 15, STYLE_TABSTOP, nullptr},
    {CONTROL_PUSH_BUTTON, ID_LOAD_MUSIC, "Load Music", 115, 225, 45, 15, STYLE_TABSTOP, nullptr},
    {CONTROL_PUSH_BUTTON, ID_PAUSE, "Pause", 175, 225, 45, 15, STYLE_TABSTOP, nullptr},
    {CONTROL_PUSH_BUTTON, ID_LOAD_EFFECT, "Load Effect", 235, 225, 45, 15, STYLE_TABSTOP, nullptr},
    {CONTROL_PUSH_BUTTON, ID_NEXT_ORDER, ">>", 295, 225, 45, 15, STYLE_TABSTOP, nullptr},
};

}  // namespace

// RunDemo replaces this caption with titleText before the message loop starts. DIALOG_ACCEPT_FILES
// goes with the WM_DROPFILES case of ControlDialogProc.
const DialogTemplate startupTemplate = {
    "STARTUP",
    "Tessel for Windows v3.00b4",
    "MS Sans Serif",
    8,
    396,
    263,
    DIALOG_CAPTION | DIALOG_SYSTEM_MENU | DIALOG_MINIMIZE_BOX | DIALOG_CENTERED | DIALOG_ACCEPT_FILES,
    controls,
    static_cast<int>(sizeof controls / sizeof controls[0]),
};

// The first entry joins the patterns of all the single formats below, so a new format has to be
// added in both places.
const FileFilter musicFilters[] = {
    {"Music files", "*.MOD;*.S3M;*.AM;*.XM;*.STM;*.FAR;*.MTM;*.669;*.NST;*.IT;*.PTM;*.ULT"},
    {"Screamtracker 3 modules (.S3M)", "*.S3M"},
    {"Screamtracker 2 modules (.STM)", "*.STM"},
    {"Impulsetracker 2 modules (.IT)", "*.IT"},
    {"Multitracker modules (.MTM)", "*.MTM"},
    {"Fasttracker 2 modules (.XM)", "*.XM"},
    {"Polytracker modules (.PTM)", "*.PTM"},
    {"Ultratracker modules (.ULT)", "*.ULT"},
    {"Tessel 3.00 modules (.AM)", "*.AM"},
    {"Farandole modules (.FAR)", "*.FAR"},
    {"ComposD modules (.669)", "*.669"},
    {"Amiga modules (.MOD)", "*.MOD;*.NST"},
    {"All files", "*.*"},
};
// Counted here because other files see the array without its size and cannot apply sizeof to it.
const int musicFilterCount = static_cast<int>(sizeof musicFilters / sizeof musicFilters[0]);

const FileFilter effectFilters[] = {
    {"Effect files", "*.WAV;*.ST3;*.AS;"},
    {"All files", "*.*"},
};
const int effectFilterCount = static_cast<int>(sizeof effectFilters / sizeof effectFilters[0]);

}  // namespace tessel::demo
