// The test keys and the stream refill served from the message loop.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "demo_fixture.h"

namespace tessel::demo::testing {
namespace {

using namespace platform;

// Runs a test in its own working directory, where the keys read and write.
class TestKeys : public DemoTest {
protected:
    void SetUp() override
    {
        DemoTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(home.path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous);
        DemoTest::TearDown();
    }
    void Key(char key) { MessageHook({dialog, WM_CHAR, static_cast<uintptr_t>(key), 0}); }

    std::filesystem::path previous;
};

// Longer than the stream buffer the load fills, so refills have data left.
std::vector<uint8_t> Wave()
{
    constexpr uint32_t DATA = 150000;
    std::vector<uint8_t> wav(44 + DATA);
    BuildWavHeader(wav.data(), 22050, 1, 8, DATA);
    for (uint32_t i = 0; i < DATA; ++i)
        wav[44 + i] = static_cast<uint8_t>(i * 7 + i / 251);
    return wav;
}

TEST_F(TestKeys, KeySevenWithoutItsFileDoesNothing)
{
    StreamCallback before = engine.streamCallback;
    Key('7');
    EXPECT_EQ(engine.streamCallback, before);
}

TEST_F(TestKeys, TheRefillReadsTheNextBytesOfTheStreamedFileOncePerRequest)
{
    const std::vector<uint8_t> wav = Wave();
    WriteBytes(home.File(STREAM_TEST_FILE), wav);
    Key('7');
    ASSERT_EQ(engine.streamCallback, &StreamRefillCallback);

    uint8_t buffer[16] = {};
    EXPECT_EQ(StreamRefillCallback(nullptr, buffer, sizeof buffer), buffer);
    MessageHook({dialog, WM_TIMER, 1, 0});
    // Sixteen consecutive bytes of the file, whatever the load had read before.
    auto at = std::search(wav.begin(), wav.end(), buffer, buffer + sizeof buffer);
    EXPECT_NE(at, wav.end());
    EXPECT_NE(std::count(buffer, buffer + sizeof buffer, 0), 16);

    // Served once: a message without a new request reads nothing.
    std::fill(buffer, buffer + sizeof buffer, 0xEE);
    MessageHook({dialog, WM_TIMER, 1, 0});
    EXPECT_EQ(std::count(buffer, buffer + sizeof buffer, 0xEE), 16);

    // The end of an event block asks with nothing to fill.
    EXPECT_EQ(StreamRefillCallback(nullptr, nullptr, 0), nullptr);
    MessageHook({dialog, WM_TIMER, 1, 0});
}

TEST_F(TestKeys, KeyFiveWithoutAnEffectSampleWritesAnEmptyFile)
{
    Key('5');
    std::error_code error;
    EXPECT_TRUE(std::filesystem::exists("test.as"));
    EXPECT_EQ(std::filesystem::file_size("test.as", error), 0u);
}

TEST_F(TestKeys, KeysOtherThanTheDigitsAndOtherMessagesRunNothing)
{
    const std::vector<uint8_t> wav = Wave();
    WriteBytes(home.File(STREAM_TEST_FILE), wav);
    StreamCallback before = engine.streamCallback;
    Key('0');
    Key('a');
    MessageHook({dialog, WM_KEYDOWN, '7', 0});  // only the character message counts
    EXPECT_EQ(engine.streamCallback, before);
    EXPECT_FALSE(std::filesystem::exists("test.as"));
    EXPECT_FALSE(std::filesystem::exists("test.am"));
}

}  // namespace
}  // namespace tessel::demo::testing
