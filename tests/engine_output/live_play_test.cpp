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

namespace {

int Take(std::vector<std::string> words, LiveOptions* options, int* index)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    *index = 0;
    FILE* sink = std::tmpfile();
    const int result =
        tesselplay::TakeLiveOption(static_cast<int>(argv.size()), argv.data(), index, options, sink);
    std::fclose(sink);
    return result;
}

TEST(LivePlayOptions, TakesSecondsDriverAndLatency)
{
    LiveOptions options;
    int index = 0;
    EXPECT_EQ(Take({"--seconds", "2.5"}, &options, &index), 1);
    EXPECT_EQ(index, 2);
    EXPECT_DOUBLE_EQ(options.seconds, 2.5);
    EXPECT_EQ(Take({"--latency", "20"}, &options, &index), 1);
    EXPECT_EQ(options.latencyMs, 20u);
    const struct {
        const char* name;
        LiveDriver driver;
    } drivers[] = {{"wave", LiveDriver::Wave}, {"directsound", LiveDriver::DirectSound},
                   {"none", LiveDriver::None}};
    for (const auto& d : drivers) {
        EXPECT_EQ(Take({"--driver", d.name}, &options, &index), 1);
        EXPECT_EQ(options.driver, d.driver);
    }
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--driver", "alsa"}, {"--seconds", "x"}, {"--seconds", "-1"},
          {"--latency", "0"}, {"--latency"}})
        EXPECT_EQ(Take(bad, &options, &index), -1) << bad[0];
    EXPECT_EQ(Take({"--render", "out.wav"}, &options, &index), 0);
    EXPECT_EQ(index, 0);
}

class LivePlayTest : public OutputTest {
protected:
    void Load()
    {
        std::vector<uint8_t> image = BuildSong(4);
        ASSERT_EQ(LoadModule(image.data(), IO_MEMORY, static_cast<uint32_t>(image.size())), ENGINE_OK);
    }
    std::string Run(const LiveOptions& options, int* code)
    {
        FILE* err = std::tmpfile();
        *code = tesselplay::PlayLive(options, err);
        std::rewind(err);
        char text[256] = {};
        const size_t got = std::fread(text, 1, sizeof text - 1, err);
        std::fclose(err);
        return std::string(text, got);
    }
};

TEST_F(LivePlayTest, SilentDriverRunsTheTimerForTheSecondsAsked)
{
    platform::SetManualTimers(false);
    Load();
    LiveOptions options;
    options.driver = LiveDriver::None;
    options.seconds = 0.5;
    int code = -1;
    EXPECT_EQ(Run(options, &code), "");
    EXPECT_EQ(code, 0);
    // The sequencer ran: music was rendered past its first rows.
    EXPECT_GT(engine.tickStamp, 20u);
    EXPECT_EQ(engine.outputRunning, 0);
    EXPECT_EQ(platform::CurrentWaveOut(), FakeWaveBackend());
}

TEST_F(LivePlayTest, NoAudioDeviceSaysSoAndFails)
{
    Load();
    Wave().openResult = platform::WAVE_ERR_BAD_DEVICE;
    LiveOptions options;
    options.driver = LiveDriver::Wave;
    int code = -1;
    const std::string said = Run(options, &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("tesselplay:  no audio device"), std::string::npos) << said;
}

TEST_F(LivePlayTest, ADeviceThatDoesNotPlayEndsThePlaybackWithAnError)
{
    Load();  // the timers stay manual: no period ever runs
    LiveOptions options;
    options.driver = LiveDriver::Wave;
    int code = -1;
    const std::string said = Run(options, &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("the audio device does not play"), std::string::npos) << said;
    EXPECT_EQ(engine.outputRunning, 0);
}

TEST_F(LivePlayTest, WithoutASongThereIsNothingToPlay)
{
    int code = -1;
    EXPECT_NE(Run(LiveOptions{}, &code).find("no song loaded"), std::string::npos);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Wave().opens, 0);
}

}  // namespace
