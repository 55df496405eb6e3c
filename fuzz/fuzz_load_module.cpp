// Any bytes as a module image in memory: a result code, never a fault or a leak.
// A song that loads is saved as an AM file, played for two seconds and released;
// the AM file must then load back, since the engine's own format holds every
// song its loaders make.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tessel/engine.h"

namespace {

constexpr uint32_t PLAY_FRAMES = 44100;
constexpr uint32_t PIECE_FRAMES = 4000;

// Stereo 16-bit with interpolation at 22,050 Hz: the widest routines.
void Play()
{
    static std::vector<uint8_t> out(size_t{PIECE_FRAMES} * 4);
    tessel::StartMusic();
    if (tessel::StartOfflineRender(7, 22050) == tessel::ENGINE_OK) {
        for (uint32_t done = 0; done < PLAY_FRAMES; done += PIECE_FRAMES)
            tessel::RenderOffline(out.data(), PIECE_FRAMES);
        tessel::StopOfflineRender();
    }
    tessel::StopMusic();
}

// Saved before playing, which may change the song in place.
std::vector<uint8_t> SaveAm()
{
    uint32_t size = tessel::SaveModule(nullptr, 0, 0);
    std::vector<uint8_t> file(size);
    if (size == 0 || tessel::SaveModule(file.data(), tessel::IO_MEMORY, size) != size) std::abort();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = tessel::InitEngine() == tessel::ENGINE_OK;
    if (!ready || size > 0xFFFFFFFFu) return 0;
    // An exact-size copy, so that any read past the image is caught.
    std::vector<uint8_t> image(data, data + size);
    if (tessel::LoadModule(image.data(), tessel::IO_MEMORY, static_cast<uint32_t>(size)) !=
        tessel::ENGINE_OK)
        return 0;
    std::vector<uint8_t> am = SaveAm();
    Play();
    tessel::ReleaseSong();
    if (tessel::LoadModule(am.data(), tessel::IO_MEMORY, static_cast<uint32_t>(am.size())) !=
        tessel::ENGINE_OK)
        std::abort();
    tessel::ReleaseSong();
    return 0;
}
