/*
 * Holds the state shared by the dialog, the start-up and the test keys; the initial values are
 * repeated in ResetDemoState, so both must change together.
 */
#include <cstring>

#include "demo.h"

namespace tessel::demo {

char musicFileName[PATH_SIZE];
char effectFileName[PATH_SIZE];
char titleText[TITLE_PREFIX_LENGTH + SONG_NAME_LENGTH + 1] = "Tessel for Windows v4.00b - ";
SampleRecord* currentEffectSample = nullptr;
bool songLoaded = false;
uint8_t useDirectSound = 0;
DemoSettings demoSettings = {44100, 7, 40};

static_assert(sizeof TITLE_PREFIX - 1 == TITLE_PREFIX_LENGTH, "the caption prefix is 28 characters");

void ResetDemoState()
{
    musicFileName[0] = '\0';
    effectFileName[0] = '\0';
    // sizeof counts the NUL, so 29 bytes are copied.
    std::memcpy(titleText, TITLE_PREFIX, sizeof TITLE_PREFIX);
    currentEffectSample = nullptr;
    songLoaded = false;
    useDirectSound = 0;
    demoSettings = {44100, 7, 40};
}

}  // namespace tessel::demo
