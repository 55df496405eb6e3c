// Whole-song render speed, as a multiple of real time at 44,100 Hz stereo
// 16-bit with interpolation. The engine is timed for the whole job (load, length
// walk, render, WAV file written); the comparison players, each with linear
// interpolation, for their render alone. Each figure is the best of five runs. Files come from the command line; the
// demo song is always measured first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Before the players' headers: they define macros that clash with our names.
#include "demo_song.h"
#include "tessel/engine.h"
#include "tesselplay.h"

#include <libopenmpt/libopenmpt.h>
#include <mikmod.h>
#include <xmp.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int RATE = 44100;
constexpr int REPEATS = 5;

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Result {
    double songSeconds = 0;
    double renderSeconds = 0;
};

template <class Run>
Result Best(Run run)
{
    Result best;
    for (int i = 0; i < REPEATS; ++i) {
        const Result r = run();
        if (best.renderSeconds == 0 || r.renderSeconds < best.renderSeconds)
            best = r;
    }
    return best;
}

// The whole job as tesselplay --render does it.
Result RunEngine(const std::vector<uint8_t>& image, const std::string& wavPath)
{
    Result result;
    tesselplay::Request request;
    request.quiet = true;
    // Each run writes a new file, as a render to a new name does: replacing the
    // previous run's file would add the file system's cost of dropping it.
    std::remove(wavPath.c_str());
    const auto start = Clock::now();
    tessel::InitEngine();
    if (tesselplay::LoadImage(image, "song") == 0) {
        if (tesselplay::RenderLoaded(request, wavPath, "song") == 0)
            result.renderSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        tessel::StopMusic();
        tessel::ReleaseSong();
    }
    tessel::ShutdownEngine();
    std::FILE* wav = std::fopen(wavPath.c_str(), "rb");
    if (wav != nullptr) {
        std::fseek(wav, 0, SEEK_END);
        result.songSeconds = static_cast<double>(std::ftell(wav) - 44) / 4 / RATE;
        std::fclose(wav);
    }
    return result;
}

Result RunOpenmpt(const std::vector<uint8_t>& image)
{
    Result result;
    openmpt_module* mod = openmpt_module_create_from_memory2(image.data(), image.size(), nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr);
    if (mod == nullptr)
        return result;
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    std::vector<int16_t> buffer(2 * 4096);
    size_t frames = 0;
    const auto start = Clock::now();
    for (size_t got; (got = openmpt_module_read_interleaved_stereo(mod, RATE, 4096, buffer.data())) > 0;)
        frames += got;
    result.renderSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.songSeconds = static_cast<double>(frames) / RATE;
    openmpt_module_destroy(mod);
    return result;
}

Result RunXmp(const std::vector<uint8_t>& image)
{
    Result result;
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, image.data(), static_cast<long>(image.size())) != 0) {
        xmp_free_context(context);
        return result;
    }
    xmp_start_player(context, RATE, 0);
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    xmp_frame_info info;
    size_t bytes = 0;
    const auto start = Clock::now();
    while (xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        if (info.loop_count > 0)
            break;
        bytes += static_cast<size_t>(info.buffer_size);
    }
    result.renderSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.songSeconds = static_cast<double>(bytes) / 4 / RATE;
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return result;
}

bool mikmodReady = false;

Result RunMikmod(const std::string& path)
{
    Result result;
    if (!mikmodReady) {
        MikMod_RegisterDriver(&drv_nos);
        MikMod_RegisterAllLoaders();
        md_mixfreq = RATE;
        md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_INTERP;
        mikmodReady = MikMod_Init("") == 0;
        if (!mikmodReady)
            return result;
    }
    MODULE* module = Player_Load(path.c_str(), 64, 0);
    if (module == nullptr)
        return result;
    module->loop = 0;
    module->wrap = 0;
    Player_Start(module);
    std::vector<SBYTE> buffer(4 * 4096);
    size_t bytes = 0;
    const auto start = Clock::now();
    while (Player_Active())
        bytes += VC_WriteBytes(buffer.data(), static_cast<ULONG>(buffer.size()));
    result.renderSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.songSeconds = static_cast<double>(bytes) / 4 / RATE;
    Player_Stop();
    Player_Free(module);
    return result;
}

void Print(const char* player, const Result& r)
{
    if (r.renderSeconds <= 0) {
        std::printf("  %-10s could not play it\n", player);
        return;
    }
    std::printf("  %-10s song %8.3f s  render %8.4f s  %8.0f x real time\n", player, r.songSeconds,
                r.renderSeconds, r.songSeconds / r.renderSeconds);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string wavPath = std::getenv("BENCH_WAV") ? std::getenv("BENCH_WAV") : "/tmp/tessel-song-bench.wav";
    std::string demoPath = "/tmp/tessel-demo-bench.mod";
    const std::vector<uint8_t> demo = tesselplay::BuildDemoSong();
    std::ofstream(demoPath, std::ios::binary).write(reinterpret_cast<const char*>(demo.data()),
                                                    static_cast<std::streamsize>(demo.size()));
    std::vector<std::string> files{demoPath};
    for (int i = 1; i < argc; ++i)
        files.emplace_back(argv[i]);
    for (const std::string& file : files) {
        const std::vector<uint8_t> image = ReadFile(file);
        std::printf("%s\n", file == demoPath ? "demo song" : file.c_str());
        Print("tessel", Best([&] { return RunEngine(image, wavPath); }));
        Print("libopenmpt", Best([&] { return RunOpenmpt(image); }));
        Print("libxmp", Best([&] { return RunXmp(image); }));
        Print("libmikmod", Best([&] { return RunMikmod(file); }));
    }
    std::remove(wavPath.c_str());
    std::remove(demoPath.c_str());
    if (mikmodReady)
        MikMod_Exit();
    return 0;
}
