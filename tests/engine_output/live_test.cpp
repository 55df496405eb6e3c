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

// At a 40 ms latency, on every rate and both drivers, the device's position
// moves in steps well inside the latency: the music is heard one latency into
// the capture (a late first timer period may add at most one period) and is
// whole from its first frame. An overloaded machine can hold the first period
// back further, which only starts the music later: a capture that starts late
// is taken again, up to three times, while every capture must hold the whole
// music. Not among the suites run under ThreadSanitizer: slowed that much, the
// first period cannot render within 40 ms.
using LiveStartTest = LiveTest;

TEST_F(LiveStartTest, MusicStartsWithinTheLatencyAtEveryRate)
{
    const std::vector<uint8_t> song = BuildSong(4);
    const struct {
        uint32_t rate;
        uint16_t channels;
        uint16_t bits;
        bool directSound;
    } cases[] = {{11025, 2, 16, false}, {11025, 2, 16, true}, {22050, 2, 16, false},
                 {22050, 2, 16, true},  {44100, 2, 16, false}, {44100, 2, 16, true},
                 {11025, 1, 16, false}, {22050, 1, 8, true}};
    for (const auto& c : cases) {
        LiveSetting setting;
        setting.rate = c.rate;
        setting.channels = c.channels;
        setting.bits = c.bits;
        setting.latencyMs = 40;
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, " << c.bits
                                        << " bits, " << (c.directSound ? "DirectSound" : "wave output"));
        // Fresh engines for both, so that the first tick comes at the same frame.
        Restart();
        const std::vector<uint8_t> offline = RenderOfflineSong(song, 2 * c.rate, true, setting);
        const size_t offlineStart = FirstSound(offline, setting);
        ASSERT_LT(offlineStart, offline.size());
        const uint32_t latencyFrames = c.rate * setting.latencyMs / 1000;
        size_t start = 0;
        for (int attempt = 0; attempt < 3 && (attempt == 0 || start > latencyFrames * 3 / 2); ++attempt) {
            Restart();
            const std::vector<uint8_t> live = PlayLive(song, c.directSound, 2.0, true, setting);
            start = (FirstSound(live, setting) - offlineStart) / setting.FrameBytes();
            ExpectSameSound(live, offline, c.rate * 3 / 2, setting);
        }
        EXPECT_GE(start, latencyFrames);
        EXPECT_LE(start, latencyFrames * 3 / 2);
    }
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
