// Loads a module from memory and renders it into a buffer: 16-bit stereo at
// 44,100 Hz, the song played once or the first SECONDS of it.
//
//   render_memory MODULE [SECONDS [OUT.raw]]
//
// Prints the frames rendered and the loudest value; OUT.raw receives the
// buffer as it is (signed 16-bit little-endian, left and right interleaved).
#include <tessel/engine.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

static std::vector<uint8_t> ReadWhole(const char* path)
{
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen(path, "rb")) {
        uint8_t block[65536];
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0)
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(file);
    }
    return bytes;
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: render_memory MODULE [SECONDS [OUT.raw]]\n");
        return 2;
    }
    const std::vector<uint8_t> image = ReadWhole(argv[1]);
    const double seconds = argc > 2 ? std::atof(argv[2]) : 0;
    if (image.empty()) {
        std::fprintf(stderr, "render_memory: cannot read %s\n", argv[1]);
        return 1;
    }

    tessel::InitEngine();
    // The loader copies what it keeps: the image may go once this returns.
    int result = tessel::LoadModule(const_cast<uint8_t*>(image.data()), tessel::IO_MEMORY,
                                    static_cast<uint32_t>(image.size()));
    if (result == tessel::ENGINE_OK) {
        tessel::SetMusicControl(2, 0);  // once through, no repeat
        result = tessel::StartMusic();  // without it the render is silence
    }
    if (result == tessel::ENGINE_OK)
        result = tessel::StartOfflineRender(
            tessel::MIX_STEREO | tessel::MIX_16BIT | tessel::MIX_INTERPOLATE, 44100);
    if (result != tessel::ENGINE_OK) {
        std::fprintf(stderr, "render_memory: %s: %s (engine result %d)\n", argv[1], tessel::ResultText(result), result);
        tessel::ReleaseSong();
        tessel::ShutdownEngine();
        return 1;
    }
    const uint32_t rate = tessel::engine.mixRate;
    const uint64_t frames = seconds > 0 ? static_cast<uint64_t>(seconds * rate)
                                        : tessel::MeasureSongFrames(1);
    std::vector<int16_t> buffer(frames * 2);
    // Pieces of a second, as a program that streams the result would render.
    for (uint64_t done = 0; done < frames;) {
        const uint32_t piece = static_cast<uint32_t>(frames - done < rate ? frames - done : rate);
        tessel::RenderOffline(reinterpret_cast<uint8_t*>(buffer.data() + done * 2), piece);
        done += piece;
    }
    tessel::StopOfflineRender();
    tessel::StopMusic();
    tessel::ReleaseSong();
    tessel::ShutdownEngine();

    int peak = 0;
    for (int16_t value : buffer)
        peak = std::abs(value) > peak ? std::abs(value) : peak;
    std::printf("%llu frames at %u Hz, peak %d\n", static_cast<unsigned long long>(frames), rate, peak);
    if (argc > 3) {
        std::FILE* out = std::fopen(argv[3], "wb");
        const size_t bytes = buffer.size() * sizeof(int16_t);
        if (!out || std::fwrite(buffer.data(), 1, bytes, out) != bytes || std::fclose(out) != 0) {
            std::fprintf(stderr, "render_memory: cannot write %s\n", argv[3]);
            return 1;
        }
    }
    return 0;
}
