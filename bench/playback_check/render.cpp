// Renders a module once through, as the engine plays it, into a 44,100 Hz stereo
// 16-bit WAV file, and prints the song length in seconds.
//   render MODULE OUT.wav
#include <cstdio>
#include <vector>

#include "tessel/engine.h"

using namespace tessel;

// Works in a fixed order: load, start the offline render and the music, measure, then write. A
// failure at any of these steps returns 1.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: render MODULE OUT.wav\n");
        return 1;
    }
    if (InitEngine() != ENGINE_OK) {
        std::fprintf(stderr, "render:  engine start failed\n");
        return 1;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "render:  cannot open:  %s\n", argv[1]);
        return 1;
    }
    const int loaded = LoadModule(in, IO_FILE, 0);
    std::fclose(in);
    if (loaded != ENGINE_OK) {
        std::fprintf(stderr, "render:  load failed (%d):  %s\n", loaded, argv[1]);
        return 1;
    }
    if (StartOfflineRender(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, 44100) != ENGINE_OK ||
        StartMusic() != ENGINE_OK) {
        std::fprintf(stderr, "render:  render start failed:  %s\n", argv[1]);
        return 1;
    }
    // The length is needed before any audio is written, because the WAV header at the front of the
    // file states the data size. The output is opened only after this, so a module that fails to
    // load leaves an existing file untouched.
    const uint64_t frames = MeasureSongFrames(1);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "render:  cannot write:  %s\n", argv[2]);
        return 1;
    }
    uint8_t header[44];
    BuildWavHeader(header, 44100, 2, 16, static_cast<uint32_t>(frames * 4));
    std::fwrite(header, 1, sizeof header, out);
    std::vector<uint8_t> chunk(4096 * 4);
    for (uint64_t done = 0; done < frames;) {
        // The last chunk is cut to what remains: 10,000 frames go out as 4096, 4096 and 1808. A
        // length of 0 leaves just the header.
        const uint32_t n = static_cast<uint32_t>(frames - done < 4096 ? frames - done : 4096);
        RenderOffline(chunk.data(), n);
        std::fwrite(chunk.data(), 4, n, out);
        done += n;
    }
    // Closing flushes the buffered tail, so a write error can first show here; it sets the exit
    // status.
    const bool written = std::fclose(out) == 0;
    StopOfflineRender();
    ReleaseSong();
    ShutdownEngine();
    std::printf("%.3f\n", static_cast<double>(frames) / 44100.0);
    return written ? 0 : 1;
}
