/*
 * Loads SDL2 with dlopen and resolves each call by name into a table, which the stream code
 * reaches through Sdl(). The load is tried once per process, and its outcome, good or bad, stays
 * for later callers.
 */
#include "audio/sdl_library.h"

#include <dlfcn.h>

#include "audio/wave_out.h"

namespace tessel::platform {
namespace {

std::string sdlProblem;

template <class Function>
bool Bind(void* library, const char* name, Function* to, std::string* problem)
{
    void* found = dlsym(library, name);
    if (found == nullptr) {
        *problem = std::string("cannot load SDL2: ") + name + " is missing";
        return false;
    }
    *to = reinterpret_cast<Function>(found);
    return true;
}

}  // namespace

const SdlCalls* LoadSdlCalls(const char* library, SdlCalls* calls, std::string* problem)
{
    // Never closed: the library's audio threads live as long as the process.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Reading dlerror clears it, so the text is fetched once and kept.
        const char* reason = dlerror();
        *problem = std::string("cannot load SDL2: ") + (reason ? reason : library);
        return nullptr;
    }
    // The chain stops at the first missing name, which is the one `problem` reports; the table is
    // then only partly filled, hence null instead of `calls`.
    const bool bound = Bind(handle, "SDL_WasInit", &calls->wasInit, problem) &&
                       Bind(handle, "SDL_InitSubSystem", &calls->initSubSystem, problem) &&
                       Bind(handle, "SDL_OpenAudioDevice", &calls->openAudioDevice, problem) &&
                       Bind(handle, "SDL_PauseAudioDevice", &calls->pauseAudioDevice, problem) &&
                       Bind(handle, "SDL_LockAudioDevice", &calls->lockAudioDevice, problem) &&
                       Bind(handle, "SDL_UnlockAudioDevice", &calls->unlockAudioDevice, problem) &&
                       Bind(handle, "SDL_CloseAudioDevice", &calls->closeAudioDevice, problem);
    return bound ? calls : nullptr;
}

const SdlCalls* Sdl()
{
    static SdlCalls calls;
    static const SdlCalls* loaded = LoadSdlCalls("libSDL2-2.0.so.0", &calls, &sdlProblem);
    return loaded;
}

const char* AudioLibraryProblem()
{
    // Sdl() has to run first: the load it triggers is what fills sdlProblem.
    return Sdl() ? nullptr : sdlProblem.c_str();
}

}  // namespace tessel::platform
