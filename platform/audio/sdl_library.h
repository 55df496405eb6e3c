// SDL2 bound at run time. Linking it would map its fifty-odd libraries (X11,
// Wayland, the sound servers, codecs) into every program at start-up, also
// into those that only read or render files; so the few calls the output
// uses are looked up when a device is first opened.
#pragma once

#include <SDL.h>

#include <string>

namespace tessel::platform {

struct SdlCalls {
    Uint32 (*wasInit)(Uint32 flags);
    int (*initSubSystem)(Uint32 flags);
    SDL_AudioDeviceID (*openAudioDevice)(const char* device, int isCapture, const SDL_AudioSpec* desired,
                                         SDL_AudioSpec* obtained, int allowedChanges);
    void (*pauseAudioDevice)(SDL_AudioDeviceID device, int pauseOn);
    void (*lockAudioDevice)(SDL_AudioDeviceID device);
    void (*unlockAudioDevice)(SDL_AudioDeviceID device);
    void (*closeAudioDevice)(SDL_AudioDeviceID device);
};

// The calls from the installed SDL2, loaded at the first use; null when the
// library or one of its calls is missing (AudioLibraryProblem says which).
const SdlCalls* Sdl();

// Loads the calls from the library of that name into `calls`; null, with the
// reason in `problem`, when it cannot.
const SdlCalls* LoadSdlCalls(const char* library, SdlCalls* calls, std::string* problem);

}  // namespace tessel::platform
