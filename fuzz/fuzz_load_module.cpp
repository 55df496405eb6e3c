// Any bytes as a module image in memory: a result code, never a fault or a leak.
// Each input is loaded in both playback profiles, since the tracker profile reads
// and plays fields the classic one passes over. A song that loads is saved as an
// AM file, its length walked, played from the start and from its last order
// that names a pattern, and released; the AM file must then load back and play, since the
// engine's own format holds every song its loaders make.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tessel/engine.h"

namespace {

constexpr uint32_t PIECE_FRAMES = 4000;

// The output formats an input is rendered in, chosen by its size, so that each
// family of mixing routines meets every kind of song: stereo 16-bit with
// interpolation, mono, 8-bit, and rates from the lowest to the highest.
struct Output {
    uint32_t options, rate;
};
constexpr Output OUTPUTS[4] = {{7, 22050}, {6, 44100}, {1, 8000}, {3, 96000}};
Output output = OUTPUTS[0];

// Renders `fifths` fifths of a second: some ticks of every row speed.
void Render(uint32_t fifths)
{
    static std::vector<uint8_t> out(size_t{PIECE_FRAMES} * 4);
    const uint32_t frames = output.rate / 5 * fifths;
    if (tessel::StartOfflineRender(output.options, output.rate) != tessel::ENGINE_OK) return;
    for (uint32_t done = 0; done < frames; done += PIECE_FRAMES)
        tessel::RenderOffline(out.data(), PIECE_FRAMES);
    tessel::StopOfflineRender();
}

// The last order that names a pattern starts a tune of its own where no earlier
// order reaches it: orders past an end marker are played that way.
void Play()
{
    tessel::StartMusic();
    tessel::MeasureSongFrames(1);
    Render(3);
    const tessel::SongHeader& song = tessel::engine.song;
    for (int order = song.lastOrder; order > 0; --order) {
        if (song.orderList[order] >= 254) continue;
        if (tessel::SetMusicControl(1, static_cast<uint32_t>(order)) == tessel::ENGINE_OK)
            Render(1);
        break;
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

void LoadAndPlay(std::vector<uint8_t>& image, uint32_t profile)
{
    tessel::SetPlaybackProfile(profile);
    if (tessel::LoadModule(image.data(), tessel::IO_MEMORY, static_cast<uint32_t>(image.size())) !=
        tessel::ENGINE_OK)
        return;
    std::vector<uint8_t> am = SaveAm();
    Play();
    tessel::ReleaseSong();
    if (tessel::LoadModule(am.data(), tessel::IO_MEMORY, static_cast<uint32_t>(am.size())) !=
        tessel::ENGINE_OK)
        std::abort();
    tessel::StartMusic();
    Render(1);
    tessel::StopMusic();
    tessel::ReleaseSong();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = tessel::InitEngine() == tessel::ENGINE_OK;
    if (!ready || size > 0xFFFFFFFFu) return 0;
    // An exact-size copy, so that any read past the image is caught.
    std::vector<uint8_t> image(data, data + size);
    output = OUTPUTS[size % 4];
    LoadAndPlay(image, tessel::PROFILE_TRACKER);
    LoadAndPlay(image, tessel::PROFILE_CLASSIC);
    return 0;
}
