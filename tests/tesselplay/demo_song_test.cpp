// The demo song is a module the engine reads, of the promised length, with the
// effects it is meant to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "demo_song.h"
#include "tessel/engine.h"

namespace {

using namespace tessel;

TEST(DemoSong, LoadsAndPlaysHalfAMinuteToAMinute)
{
    const std::vector<uint8_t> image = tesselplay::BuildDemoSong();
    ASSERT_EQ(InitEngine(), ENGINE_OK);
    ASSERT_EQ(LoadModule(const_cast<uint8_t*>(image.data()), IO_MEMORY, static_cast<uint32_t>(image.size())),
              ENGINE_OK);
    EXPECT_EQ(engine.song.channelCount, 4);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
    ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, 44100), ENGINE_OK);
    const uint64_t frames = MeasureSongFrames(1);
    EXPECT_GE(frames, 30u * 44100);
    EXPECT_LE(frames, 60u * 44100);
    // Each further pass restarts with the initial speed and tempo, so it is as long.
    EXPECT_EQ(MeasureSongFrames(3), 3 * frames);

    std::vector<int16_t> block(2 * 44100);
    double energy = 0;
    for (int second = 0; second < 10; ++second) {
        RenderOffline(reinterpret_cast<uint8_t*>(block.data()), 44100);
        for (int16_t s : block)
            energy += static_cast<double>(s) * s;
    }
    EXPECT_GT(std::sqrt(energy / (10.0 * block.size())), 500.0);
    StopOfflineRender();
    StopMusic();
    ReleaseSong();
    ShutdownEngine();
}

// The sequencer's ticks fall at the same frames however the render is cut up.
std::vector<uint8_t> RenderDemo(const std::vector<uint32_t>& pieces, uint32_t frames)
{
    const std::vector<uint8_t> image = tesselplay::BuildDemoSong();
    std::vector<uint8_t> out(static_cast<size_t>(frames) * 4);
    EXPECT_EQ(InitEngine(), ENGINE_OK);
    EXPECT_EQ(LoadModule(const_cast<uint8_t*>(image.data()), IO_MEMORY, static_cast<uint32_t>(image.size())),
              ENGINE_OK);
    StartMusic();
    StartOfflineRender(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, 22050);
    for (uint32_t done = 0, i = 0; done < frames; ++i) {
        const uint32_t n = std::min(pieces[i % pieces.size()], frames - done);
        RenderOffline(out.data() + static_cast<size_t>(done) * 4, n);
        done += n;
    }
    StopOfflineRender();
    StopMusic();
    ReleaseSong();
    ShutdownEngine();
    return out;
}

TEST(DemoSong, RenderDoesNotDependOnHowItIsCut)
{
    const uint32_t frames = 22050 * 12;
    const std::vector<uint8_t> whole = RenderDemo({frames}, frames);
    EXPECT_TRUE(RenderDemo({1, 440, 441, 7, 4096, 4097, 9999}, frames) == whole);
}

TEST(DemoSong, UsesTheEffectsItShowsOff)
{
    const std::vector<uint8_t> image = tesselplay::BuildDemoSong();
    std::set<int> effects;
    for (size_t cell = 1084; cell + 4 <= 1084 + 5 * 1024; cell += 4) {
        const int effect = image[cell + 2] & 0x0F;
        const int param = image[cell + 3];
        if (effect == 0 && param != 0)
            effects.insert(0x100);  // arpeggio
        else if (effect == 0xE)
            effects.insert(0xE00 | (param & 0xF0));
        else if (effect != 0)
            effects.insert(effect);
    }
    for (int wanted : {0x100, 1, 2, 3, 4, 0xA, 0xD, 0xE60})
        EXPECT_TRUE(effects.count(wanted)) << std::hex << wanted;
    // No third-party material: every sample is made here, five of them.
    int samples = 0;
    for (int s = 0; s < 31; ++s)
        samples += (image[20 + 30 * s + 22] | image[20 + 30 * s + 23]) != 0;
    EXPECT_EQ(samples, 5);
}

}  // namespace
