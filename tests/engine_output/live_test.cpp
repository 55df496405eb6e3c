// Both drivers on the real path play what the offline render gives.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "live_fixture.h"
#include "output_fixture.h"

using namespace tessel;

namespace {

TEST_F(LiveTest, WaveOutputPlaysWhatTheOfflineRenderGives)
{
    const std::vector<uint8_t> song = BuildSong(4);
    const std::vector<uint8_t> live = PlayLive(song, false, COMPARED_SECONDS + 1.5);
    const std::vector<uint8_t> offline = RenderOfflineSong(song, (COMPARED_SECONDS + 1) * LIVE_RATE);
    ExpectSameSound(live, offline, COMPARED_SECONDS * LIVE_RATE);
}

TEST_F(LiveTest, DirectSoundPlaysWhatTheOfflineRenderGives)
{
    const std::vector<uint8_t> song = BuildSong(4);
    const std::vector<uint8_t> live = PlayLive(song, true, COMPARED_SECONDS + 1.5);
    const std::vector<uint8_t> offline = RenderOfflineSong(song, (COMPARED_SECONDS + 1) * LIVE_RATE);
    ExpectSameSound(live, offline, COMPARED_SECONDS * LIVE_RATE);
}

// Played once, a song is heard to its last frame although the sequencer,
// running ahead, stopped it nearly a second before.
TEST_F(LiveTest, ASongPlayedOnceIsHeardToItsEnd)
{
    const std::vector<uint8_t> song = BuildSong(2, 16);
    const uint32_t songFrames = 2 * 16 * 6 * 441;
    const uint32_t after = LIVE_RATE / 2;
    const std::vector<uint8_t> once = RenderOfflineSong(song, songFrames + after, false);
    const std::vector<uint8_t> repeated = RenderOfflineSong(song, songFrames, true);
    ASSERT_TRUE(std::equal(repeated.begin(), repeated.end(), once.begin()));
    ASSERT_TRUE(std::any_of(once.end() - after * LIVE_FRAME - LIVE_FRAME, once.end() - after * LIVE_FRAME,
                            [](uint8_t b) { return b != 0; }));
    ASSERT_TRUE(std::all_of(once.end() - after * LIVE_FRAME, once.end(), [](uint8_t b) { return b == 0; }));

    const std::vector<uint8_t> live = PlayLive(song, false, 5.5, false);
    ExpectSameSound(live, once, songFrames + after);
}

// The timer ticks and mixes while songs are released and loaded under it.
TEST_F(LiveTest, SongsAreReplacedWhileTheOutputRuns)
{
    ReplaceSongsWhilePlaying({BuildSong(4), BuildSong(2, 16), BuildSong(1, 8)}, 1.0);
}

// The application restarts an effect voice while the timer thread mixes it.
TEST_F(LiveTest, EffectVoicesAreRestartedWhileTheOutputRuns)
{
    RestartEffectsWhilePlaying(1.0);
}

// Shut down with the output still open: the device and the timer are stopped
// before the ring and the voices they read are freed.
TEST_F(LiveTest, ShutdownWithTheOutputOpenStopsItFirst)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SetEffectVoiceCount(1), 1);
    engine.mixRate = LIVE_RATE;
    // The latency the other live tests play with, so that no period is late.
    ASSERT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, 300), ENGINE_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(ShutdownEngine(), ENGINE_OK);
    EXPECT_EQ(engine.outputRunning, 0);
    EXPECT_EQ(engine.output.timerId, nullptr);
    EXPECT_EQ(engine.output.waveDevice, nullptr);
    // Long enough for a device or timer left running to reach the freed ring.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(InitEngine(), ENGINE_OK);
}

}  // namespace
