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

// Before the players' headers (through peers.h): they define macros that clash
// with our names.
#include "demo_song.h"
#include "tessel/engine.h"
#include "tesselplay.h"

#include "peers.h"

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
    request.verbosity = tesselplay::Verbosity::Quiet;
    request.progress = false;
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
        for (const bench::Peer& peer : bench::Peers())
            Print(peer.name, Best([&] {
                      const bench::PeerResult r = peer.render(image);
                      return Result{r.songSeconds, r.renderSeconds};
                  }));
    }
    std::remove(wavPath.c_str());
    std::remove(demoPath.c_str());
    bench::ClosePeers();
    return 0;
}
