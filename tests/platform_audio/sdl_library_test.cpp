/*
 * Checks that the SDL library is loaded late, by the first device open, and that a failed load
 * says which library or call was at fault. Whether it is loaded is read from the process's own
 * memory map, so the first test needs a process of its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/sdl_library.h"
#include "audio/wave_out.h"

using namespace tessel::platform;

namespace {

// Each line of the map names the file behind a mapped region, so a loaded library shows up by its
// file name.
bool SdlMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libSDL2") != std::string::npos)
            return true;
    return false;
}

// Reading and rendering files never maps the audio stack; the first device
// open does. Run in a fresh process, as no other test may have opened one.
TEST(SdlLibrary, IsMappedOnlyWhenADeviceOpens)
{
    // The threadsafe style starts the test binary afresh for the child instead of just forking, so
    // nothing mapped by earlier tests is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells which stage failed: 1 already mapped at the start, 2 the format query, 3
    // the open, 4 playback or a reported library problem.
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (SdlMapped())
                std::exit(1);
            const WaveOutBackend* wave = SdlWaveOut();
            const PcmWaveFormat format = MakePcmFormat(22050, 2, 16);
            WaveOutDevice* device = nullptr;
            if (wave->queryFormat(&format) != WAVE_OK || SdlMapped())
                std::exit(2);
            if (wave->open(&format, &device) != WAVE_OK || !SdlMapped())
                std::exit(3);
            std::vector<uint8_t> ring(8820, 0);
            const int played = wave->playLoop(device, ring.data(), static_cast<uint32_t>(ring.size()));
            wave->reset(device);
            wave->close(device);
            std::exit(played == WAVE_OK && AudioLibraryProblem() == nullptr ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SdlLibrary, AMissingLibraryOrCallIsNamed)
{
    const struct {
        const char* library;
        const char* named;
    } cases[] = {{"libSDL2-absent.so.0", "libSDL2-absent.so.0"}, {"libm.so.6", "SDL_WasInit is missing"}};
    // The first name cannot be found at all; the second loads but is the maths library, so the
    // look-up of an SDL call is what fails.
    for (const auto& c : cases) {
        SdlCalls calls{};
        std::string problem;
        EXPECT_EQ(LoadSdlCalls(c.library, &calls, &problem), nullptr) << c.library;
        EXPECT_EQ(problem.rfind("cannot load SDL2: ", 0), 0u) << problem;
        EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
    }
}

}  // namespace
