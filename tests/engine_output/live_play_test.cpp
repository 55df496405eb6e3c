// The console player's live mode: its options, the silent driver, and the
// refusals when no device plays.
#include <cstdio>
#include <string>
#include <vector>

#include "live_play.h"
#include "output_fixture.h"
#include "timer/timer.h"

using namespace tessel;
using tesselplay::LiveDriver;
using tesselplay::LiveOptions;
using tesselplay::LiveResult;

namespace {

// The return value has three meanings: 1 for an option taken, -1 for a known option with a bad
// value, 0 for a name that is not a live option. All calls share one options object, so the last
// two checks also show that a refused value leaves the earlier one in place.
TEST(LivePlayOptions, TakesDriverAndLatency)
{
    LiveOptions options;
    FILE* sink = std::tmpfile();
    EXPECT_EQ(tesselplay::SetLiveOption("latency", "20", &options, sink), 1);
    EXPECT_EQ(options.latencyMs, 20u);
    const struct {
        const char* name;
        LiveDriver driver;
    } drivers[] = {{"wave", LiveDriver::Wave}, {"directsound", LiveDriver::DirectSound},
                   {"none", LiveDriver::None}};
    for (const auto& d : drivers) {
        EXPECT_EQ(tesselplay::SetLiveOption("driver", d.name, &options, sink), 1);
        EXPECT_EQ(options.driver, d.driver);
    }
    EXPECT_EQ(tesselplay::SetLiveOption("wave-margin", "latency", &options, sink), 1);
    EXPECT_TRUE(options.latencyMargin);
    EXPECT_EQ(tesselplay::SetLiveOption("wave-margin", "fixed", &options, sink), 1);
    EXPECT_FALSE(options.latencyMargin);
    EXPECT_EQ(tesselplay::SetLiveOption("wave-margin", "low", &options, sink), -1);
    EXPECT_EQ(tesselplay::SetLiveOption("driver", "alsa", &options, sink), -1);
    EXPECT_EQ(tesselplay::SetLiveOption("latency", "0", &options, sink), -1);
    // A number with anything after it is refused whole, not read as 20.
    EXPECT_EQ(tesselplay::SetLiveOption("latency", "20ms", &options, sink), -1);
    EXPECT_EQ(tesselplay::SetLiveOption("render", "out.wav", &options, sink), 0);
    // Still the last driver of the loop and the first latency: "alsa", "0" and "20ms" changed
    // nothing.
    EXPECT_EQ(options.driver, LiveDriver::None);
    EXPECT_EQ(options.latencyMs, 20u);
    std::fclose(sink);
}

class LivePlayTest : public OutputTest {
protected:
    // A failed assertion here ends only this helper; the test that called it goes on without a
    // song.
    void Load()
    {
        std::vector<uint8_t> image = BuildSong(4);
        ASSERT_EQ(LoadModule(image.data(), IO_MEMORY, static_cast<uint32_t>(image.size())), ENGINE_OK);
    }
    // Returns what the playback wrote to its error stream, at most 255 bytes of it, so that a test
    // can check the exact words; an empty string means it said nothing.
    std::string Run(const LiveOptions& options, LiveResult* result)
    {
        FILE* err = std::tmpfile();
        *result = tesselplay::PlayLive(options, err);
        // The stream was just written to, and C requires a reposition before it may be read.
        std::rewind(err);
        char text[256] = {};
        const size_t got = std::fread(text, 1, sizeof text - 1, err);
        std::fclose(err);
        return std::string(text, got);
    }
};

TEST_F(LivePlayTest, SilentDriverRunsTheTimerForTheSecondsAsked)
{
    // The fixture's timers fire only on request, and nothing requests them while PlayLive runs, so
    // this test needs real ones.
    platform::SetManualTimers(false);
    Load();
    LiveOptions options;
    options.driver = LiveDriver::None;
    // A tick of this song lasts 20 ms (441 frames at 22,050 Hz), so half a second is about 25
    // ticks, a little over the 20 checked below.
    options.seconds = 0.5;
    // Starts as a value the test does not expect, so that a result never set cannot pass.
    LiveResult result = LiveResult::Failed;
    EXPECT_EQ(Run(options, &result), "");
    EXPECT_EQ(result, LiveResult::Done);
    // The sequencer ran: music was rendered past its first rows.
    EXPECT_GT(engine.tickStamp, 20u);
    EXPECT_EQ(engine.outputRunning, 0);
    EXPECT_EQ(platform::CurrentWaveOut(), FakeWaveBackend());
}

// The margin option reaches the engine with the output it opens, both ways.
TEST_F(LivePlayTest, TheWaveMarginOptionIsTheEngines)
{
    platform::SetManualTimers(false);
    Load();
    LiveOptions options;
    options.driver = LiveDriver::None;
    options.seconds = 0.1;
    for (const bool latency : {true, false}) {
        // The engine is first given the opposite margin: for latency it starts at fixed, so the
        // last check passes only if the playback itself changed it.
        ASSERT_EQ(SetWaveMargin(latency ? WAVE_MARGIN_FIXED : WAVE_MARGIN_LATENCY), ENGINE_OK);
        options.latencyMargin = latency;
        LiveResult result = LiveResult::Failed;
        EXPECT_EQ(Run(options, &result), "");
        EXPECT_EQ(result, LiveResult::Done);
        EXPECT_EQ(engine.output.waveMargin, latency ? WAVE_MARGIN_LATENCY : WAVE_MARGIN_FIXED);
    }
}

TEST_F(LivePlayTest, NoAudioDeviceSaysSoAndFails)
{
    Load();
    Wave().openResult = platform::WAVE_ERR_BAD_DEVICE;
    LiveOptions options;
    options.driver = LiveDriver::Wave;
    LiveResult result = LiveResult::Done;
    const std::string said = Run(options, &result);
    EXPECT_EQ(result, LiveResult::NoDevice);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(said.rfind("tesselplay:  no audio device:  ", 0), 0u) << said;
    // The first newline is also the last character: the message is exactly one line.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    // What the caller does instead is said on the same line.
    options.withoutDevice = "rendering the song instead";
    const std::string instead = Run(options, &result);
    EXPECT_EQ(result, LiveResult::NoDevice);
    // The same line with its newline cut off, then the addition and a new newline.
    EXPECT_EQ(instead, said.substr(0, said.size() - 1) + "; rendering the song instead\n");
}

// The fake device opens without error, so this ends as Failed and not as NoDevice.
TEST_F(LivePlayTest, ADeviceThatDoesNotPlayEndsThePlaybackWithAnError)
{
    Load();  // the timers stay manual: no period ever runs
    LiveOptions options;
    options.driver = LiveDriver::Wave;
    LiveResult result = LiveResult::Done;
    const std::string said = Run(options, &result);
    EXPECT_EQ(result, LiveResult::Failed);
    EXPECT_NE(said.find("the audio device does not play"), std::string::npos) << said;
    // The failure path closes the output it had opened.
    EXPECT_EQ(engine.outputRunning, 0);
}

TEST_F(LivePlayTest, WithoutASongThereIsNothingToPlay)
{
    LiveResult result = LiveResult::Done;
    EXPECT_NE(Run(LiveOptions{}, &result).find("no song loaded"), std::string::npos);
    EXPECT_EQ(result, LiveResult::Failed);
    // The missing song is noticed before the wave device is touched.
    EXPECT_EQ(Wave().opens, 0);
}

}  // namespace
